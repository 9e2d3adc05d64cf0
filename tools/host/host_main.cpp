// kestrova-host32 / kestrova-host64: a stand-in for the host loader, which
// loads one plug-in by path, calls it as the game would, and prints what the
// game would receive.
#include <string>
#include <vector>

#include "argument_parsing.h"
#include "card_reader_session.h"
#include "console_output.h"
#include "file_version_info.h"
#include "game_io_session.h"
#include "host_options.h"
#include "host_output.h"
#include "plain_output.h"
#include "version_option.h"
#include "plugin_file.h"
#include "text.h"
#include "wide_arguments.h"

// Parses, loads the plug-in, then hands over to the session that fits its kind. A session returns
// the exit status itself.
int wmain(int argc, wchar_t **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, HOST_NAME)) return 0;
    HostOptions options;
    try {
        options = parse_host_options(utf8_arguments(argc, argv));
    } catch (const UsageError &error) {
        complain(HOST_NAME, error.what());
        return 2;
    }
    // Must come before the plug-in is loaded, because with --help the path may be empty.
    if (options.help) {
        write_text(stdout, host_usage());
        return 0;
    }
    try {
        PluginFile plugin(options.plugin_path);
        if (plugin.interface_kind() == PluginInterface::card_reader) {
            // The parser cannot refuse this combination, since the kind is known only once the
            // DLL's exports have been read. Throwing UsageError makes it exit with 2, like other
            // command-line mistakes.
            if (options.leds) {
                throw UsageError("--leds is for a game I/O plug-in, and " + plugin.name() + " is a card reader");
            }
            say(plugin.name() + ": " + file_version_words(wide_from_utf8(options.plugin_path)));
            return run_card_reader(plugin, options);
        }
        say(plugin.name() + ": " + file_version_words(wide_from_utf8(options.plugin_path)));
        return run_game_io(plugin, options);
    } catch (const UsageError &error) {
        // The same status as a parse failure above, whereas a plug-in that cannot be loaded gives
        // 1.
        complain(HOST_NAME, error.what());
        return 2;
    } catch (const PluginLoadError &error) {
        complain(HOST_NAME, error.what());
        return 1;
    }
}
