// The pages the panel serves, built into the program from panel/page/.
#pragma once

#include <string_view>

// The controller: slider, air, buttons, card, LEDs, settings.
extern const std::string_view controller_page;
// The pairing page for this PC's own screen: the QR code of a LAN URL.
extern const std::string_view pairing_page;
