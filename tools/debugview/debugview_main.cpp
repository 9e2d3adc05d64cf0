// kestrova-debugview: prints every debugger-output message of the session,
// each line headed by the process id its writer claims, so cardgate's log can
// be read without other software. Any process may write there: control
// characters are shown escaped, never obeyed (shown_message.h).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "argument_parsing.h"
#include "option_walk.h"
#include "console_output.h"
#include "version_option.h"
#include "debug_output_listener.h"
#include "plain_output.h"
#include "shown_message.h"
#include "stop_signal.h"
#include "text.h"
#include "wide_arguments.h"

namespace {

const char PROGRAM[] = "kestrova-debugview";
const char USAGE[] = "Usage: kestrova-debugview [--seconds N]\n"
                     "Prints every debugger-output message of this session as \"[pid PROCESS ID?] TEXT\",\n"
                     "the process id being what the writer claims; control characters show as \\xHH,\n"
                     "until Ctrl+C, N seconds (1 to 86400), or (when piped) the end of its input.\n";

long parse_seconds(const std::vector<std::string> &words)
{
    std::optional<std::string> seconds;
    OptionWalk walk(words, {{"--seconds", true}});
    for (WalkedWord word; walk.next(word);) {
        if (word.is_known_option) {
            seconds = word.value;
        } else if (seconds) {
            throw UsageError("unexpected \"" + word.text + "\"");
        } else {
            throw UsageError((looks_like_option(word.text) ? "unknown option \"" : "unknown argument \"") + word.text +
                             "\"; the only option is --seconds N");
        }
    }
    return seconds ? parse_number(*seconds, 1, 86400, "--seconds") : 0;
}

// Programs send their messages in the system's narrow code page.
void print_message(const DebugMessage &message)
{
    write_text(stdout, shown_message({message.process_id, utf8_from_ansi(message.text)}));
}

// Says once per loss how many messages were lost to a writer faster than the console.
void report_dropped(DebugOutputListener &listener, size_t &reported)
{
    size_t dropped = listener.dropped();
    if (dropped != reported) {
        complain(PROGRAM,
                 std::to_string(dropped - reported) + " messages dropped: they came faster than they could be printed");
        reported = dropped;
    }
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    use_plain_line_ends();
    if (answered_version_option(argc, argv, "kestrova-debugview")) return 0;
    std::vector<std::string> words = utf8_arguments(argc, argv);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        write_text(stdout, USAGE);
        return 0;
    }
    long seconds = 0;
    try {
        seconds = parse_seconds(words);
    } catch (const UsageError &error) {
        complain(PROGRAM, error.what());
        return 2;
    }
    try {
        DebugOutputListener listener;
        complain(PROGRAM, "listening for debugger output");
        StopSignal stop(seconds);
        DebugMessage message;
        size_t reported = 0;
        do {
            while (listener.wait_for_message(message, std::chrono::milliseconds(0))) {
                print_message(message);
            }
            report_dropped(listener, reported);
        } while (!stop.wait(std::chrono::milliseconds(20)));
        while (listener.wait_for_message(message, std::chrono::milliseconds(0))) {
            print_message(message);
        }
        report_dropped(listener, reported);
    } catch (const std::runtime_error &error) {
        complain(PROGRAM, error.what());
        return 1;
    }
    return 0;
}
