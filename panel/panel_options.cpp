#include "panel_options.h"

#include <set>
#include <string>

#include "argument_parsing.h"
#include "net_types.h"

const char PANEL_USAGE[] =
    "Usage: kestrova-panel [--port N] [--bind ADDRESS] [--controllers N] [--open]\n"
    "                      [--keys off|FILE]\n"
    "Turns a phone, a tablet or a touch screen into the slider, the air, the buttons\n"
    "and the card reader: it holds the shared block and serves a controller page to\n"
    "browsers on this network, and shows the game's slider LEDs on that page. Open\n"
    "one of the printed URLs (the code in it is new for each run). Ctrl+C stops it.\n"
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
    "  --keys off        leave the keyboard alone\n";

PanelOptions parse_panel_options(const std::vector<std::string> &words)
{
    PanelOptions options;
    std::set<std::string> given;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        auto value = [&]() -> const std::string & {
            if (i + 1 == words.size()) {
                throw UsageError(word + " needs a value");
            }
            return words[++i];
        };
        // A second --port or --keys would silently win over the first.
        if (word.starts_with("--") && !given.insert(word).second) {
            throw UsageError(word + " is given twice; give it once");
        }
        if (word == "--help" || word == "-h") {
            options.help = true;
        } else if (word == "--port") {
            options.port = static_cast<unsigned short>(parse_number(value(), 0, 65535, "--port"));
        } else if (word == "--bind") {
            const std::string &address = value();
            beast::error_code error;
            net::ip::make_address_v4(address, error);
            if (error) {
                throw UsageError("--bind needs an IPv4 address such as 127.0.0.1, got \"" + address + "\"");
            }
            options.bind_address = address;
        } else if (word == "--controllers") {
            options.controllers = static_cast<unsigned>(parse_number(value(), 1, 16, "--controllers"));
        } else if (word == "--keys") {
            options.keys = value();
            if (options.keys.empty()) throw UsageError("--keys needs \"off\" or a layout file");
        } else if (word == "--open") {
            options.open = true;
        } else {
            throw UsageError("unknown option \"" + word + "\" (--help lists them)");
        }
    }
    return options;
}
