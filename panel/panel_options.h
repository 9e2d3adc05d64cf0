// kestrova-panel's command line.
#pragma once

#include <string>
#include <vector>

// The port the panel listens on unless told otherwise.
constexpr unsigned short DEFAULT_PORT = 8732;

struct PanelOptions {
    bool help = false;
    unsigned short port = DEFAULT_PORT;  // 0: any free port
    std::string bind_address = "0.0.0.0";
    bool open = false;
    bool remember = false;      // --remember: keep the code in a file beside the panel
    bool new_code = false;      // --new-code: draw a new one and remember it
    bool second_panel = false;  // --second-panel: start even while another panel runs
    unsigned controllers = 1;
    // --keys: "off", a layout file, or empty for the file beside the panel
    // (or the built-in layout when there is none).
    std::string keys;
};

extern const char PANEL_USAGE[];

// Throws UsageError with a one-line message.
PanelOptions parse_panel_options(const std::vector<std::string> &words);
