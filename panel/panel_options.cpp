/*
 * Turns the command line's words into a PanelOptions, checking values as they are met, so that a
 * caller gets the options whole or an exception. A table tells the walk which options take a
 * value, and a chain of comparisons then acts on each word the walk hands over. An option
 * therefore has its place in the table, in the chain and in the usage text, and the three have to
 * change together.
 */
#include "panel_options.h"

#include <string>

#include "argument_parsing.h"
#include "option_walk.h"
#include "net_types.h"

// The limits and defaults are written out by hand: "1 to 16" has to match the range checked for
// --controllers below.
const char PANEL_USAGE[] = "Usage: kestrova-panel [--port N] [--bind ADDRESS] [--controllers N] [--open]\n"
                           "                      [--keys off|FILE] [--remember] [--new-code] [--second-panel]\n"
                           "Turns a phone, a tablet or a touch screen into the slider, the air, the buttons\n"
                           "and the card reader: it holds the shared block and serves a controller page to\n"
                           "browsers on this network, and shows the game's slider LEDs on that page. Open\n"
                           "one of the printed URLs (the code in it is new for each run, unless the panel\n"
                           "remembers it). Ctrl+C stops it.\n"
                           "\n"
                           "  --port N          the port to listen on (default 8732; 0 picks a free one)\n"
                           "  --bind ADDRESS    listen on this IPv4 address only (default: all of them;\n"
                           "                    127.0.0.1 keeps the panel to this PC)\n"
                           "  --controllers N   how many browsers may control at once (1 to 16, default 1)\n"
                           "  --open            open the pairing page, with the QR code for your phone,\n"
                           "                    in this PC's browser\n"
                           "  --keys FILE       play the slider and the beams from the keyboard with the\n"
                           "                    layout in FILE (default: kestrova-panel.ini beside the\n"
                           "                    panel, or the built-in layout when there is none)\n"
                           "  --keys off        leave the keyboard alone\n"
                           "  --remember        keep the pairing code in kestrova-panel.code beside the\n"
                           "                    panel, readable only by you, so that a paired page\n"
                           "                    connects again after a restart\n"
                           "  --new-code        draw a new code and remember it (pages paired before are\n"
                           "                    refused from now on)\n"
                           "  --second-panel    start even while another panel runs on this PC (one\n"
                           "                    panel refuses to start beside another: both would write\n"
                           "                    the block, and their players' presses would fight)\n";

PanelOptions parse_panel_options(const std::vector<std::string> &words)
{
    PanelOptions options;
    // `true` marks an option that takes a value; it belongs on exactly those whose branch below
    // reads word.value.
    OptionWalk walk(words, {{"--help"},
                            {"-h"},
                            {"--port", true},
                            {"--bind", true},
                            {"--controllers", true},
                            {"--keys", true},
                            {"--open"},
                            {"--remember"},
                            {"--new-code"},
                            {"--second-panel"}});
    for (WalkedWord word; walk.next(word);) {
        if (word.text == "--help" || word.text == "-h") {
            // Only a flag, and the loop goes on: "--help --bind nowhere" ends in the UsageError
            // for --bind, not in the help.
            options.help = true;
        } else if (word.text == "--port") {
            // The range check comes before the cast, so no port is cut down to 16 bits.
            options.port = static_cast<unsigned short>(parse_number(word.value, 0, 65535, "--port"));
        } else if (word.text == "--bind") {
            beast::error_code error;
            net::ip::make_address_v4(word.value, error);
            if (error) {
                throw UsageError("--bind needs an IPv4 address such as 127.0.0.1, got \"" + word.value + "\"");
            }
            options.bind_address = word.value;
        } else if (word.text == "--controllers") {
            options.controllers = static_cast<unsigned>(parse_number(word.value, 1, 16, "--controllers"));
        } else if (word.text == "--keys") {
            options.keys = word.value;
            // An empty value has to be refused here, because choose_key_layout reads an empty
            // string as "--keys not given" and would quietly take the default layout.
            if (options.keys.empty()) throw UsageError("--keys needs \"off\" or a layout file");
        } else if (word.text == "--open") {
            options.open = true;
        } else if (word.text == "--remember") {
            options.remember = true;
        } else if (word.text == "--new-code") {
            // The new code is remembered too: the panel looks at new_code only when remember is
            // set. No branch clears either flag, so --remember may come before or after.
            options.remember = true;
            options.new_code = true;
        } else if (word.text == "--second-panel") {
            options.second_panel = true;
        } else {
            // An option listed in the table but given no branch above would end here as well.
            throw UsageError("unknown option \"" + word.text + "\" (--help lists them)");
        }
    }
    return options;
}
