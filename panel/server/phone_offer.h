// What the console offers a player at start and after a new code: the
// controller's addresses, and the pairing page whose QR code a phone's
// camera opens. Text only, so that every case can be tested without a
// network.
#pragma once

#include <string>
#include <vector>

#include "local_addresses.h"

struct PhoneOffer {
    std::vector<std::string> lines;  // for the console, in order
    std::string pairing_url;         // the pairing page, for this PC's browser
};

// `bind_address` is the address listened on ("0.0.0.0" for all of them),
// `found` the PC's own addresses (looked at only when listening on all),
// `code_origin` where the code comes from, in words.
PhoneOffer phone_offer(const std::string &bind_address, unsigned short port, const std::string &code,
                       const LocalAddresses &found, const std::string &code_origin, bool code_kept);

// `text` with everything but letters, digits and -._~ percent-encoded.
std::string url_encoded(const std::string &text);
