#include "phone_offer.h"

#include <cctype>
#include <cstdio>

namespace {

std::string page_url(const std::string &host, unsigned short port, const std::string &path, const std::string &code)
{
    return "http://" + host + ":" + std::to_string(port) + path + "?code=" + code;
}

bool is_loopback(const std::string &address)
{
    return address.rfind("127.", 0) == 0;
}

// Why no phone can reach the panel: the console's words, and the pairing
// page's name for them.
struct NoAddress {
    std::string words;
    std::string page_reason;
};

NoAddress no_address(const std::string &bind_address, const LocalAddresses &found)
{
    if (bind_address != "0.0.0.0") return {"--bind " + bind_address + " keeps the panel to this PC", "bind"};
    if (found.listing_error != 0) {
        return {"the panel could not list this PC's network connections (Windows error " +
                    std::to_string(found.listing_error) + ")",
                "listing"};
    }
    return {"this PC has no network connection with an IPv4 address (no interface but its loopback is up)", "network"};
}

}  // namespace

std::string url_encoded(const std::string &text)
{
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

PhoneOffer phone_offer(const std::string &bind_address, unsigned short port, const std::string &code,
                       const LocalAddresses &found, const std::string &code_origin, bool code_kept)
{
    bool all = bind_address == "0.0.0.0";
    std::vector<std::string> lan;
    if (all) {
        lan = found.addresses;
    } else if (!is_loopback(bind_address)) {
        lan.push_back(bind_address);
    }
    // This PC's own browser reaches the panel under "localhost" when it
    // listens everywhere, and under the one address it listens on otherwise.
    std::string own_host = all ? "localhost" : bind_address;
    bool local_only_line = all || is_loopback(bind_address);

    PhoneOffer offer;
    offer.lines.push_back("Open the controller in a browser on " +
                          std::string(lan.empty() ? "this PC" : "this network") + " (" + code_origin + "):");
    for (const std::string &address : lan)
        offer.lines.push_back("  " + page_url(address, port, "/", code));
    if (local_only_line) offer.lines.push_back("  " + page_url(own_host, port, "/", code) + "   (this PC only)");

    std::string kept = code_kept ? "&kept=1" : "";
    if (!lan.empty()) {
        std::string target = page_url(lan.front(), port, "/", code);
        offer.pairing_url = page_url(own_host, port, "/pair", code) + "&url=" + url_encoded(target) + kept;
        offer.lines.push_back("QR code of " + target + " for a phone's camera: open");
    } else {
        // A QR code of an address on this PC would lead a phone nowhere: the
        // pairing page shows the address as text and says why there is no code.
        NoAddress why = no_address(bind_address, found);
        std::string target = page_url(own_host, port, "/", code);
        offer.pairing_url = page_url(own_host, port, "/pair", code) + "&url=" + url_encoded(target) +
                            "&why=" + why.page_reason + "&lan=0" + kept;
        offer.lines.push_back("No address a phone can reach, so no QR code: " + why.words + ".");
        offer.lines.push_back("The pairing page says so, with what to do: open");
    }
    offer.lines.push_back("  " + offer.pairing_url);
    return offer;
}
