/*
 * Reads an offer's text in two stages: read_offer first walks the lines and collects the
 * attributes it knows as plain text, then checks and converts them once all lines are seen.
 * Collecting first lets an attribute stand before or after the media line. The first rule broken
 * ends the reading with a reason and no offer. The small readers take a whole value or nothing, so
 * that a value with something left over is refused.
 */
#include "sdp_offer.h"

#include <charconv>

namespace sdp {

namespace {

constexpr size_t LONGEST_ICE_TEXT = 256;
constexpr size_t LONGEST_MID = 32;

OfferOrReason refused(std::string reason)
{
    return {std::nullopt, std::move(reason)};
}

bool is_ice_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool is_token(std::string_view text)
{
    // The mid is written into the answer as it stands, so its characters and length are limited
    // here.
    if (text.empty() || text.size() > LONGEST_MID) return false;
    for (char c : text) {
        if (!is_ice_char(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

template <typename Number> std::optional<Number> read_number(std::string_view text, Number least, Number most)
{
    Number value{};
    // from_chars stops at the first character that is not a digit, so it must have reached the end
    // of the text: "5000" is read, while "5000x", "" and "+5000" give nothing. A number too large
    // for the type is an error too, such as 70000 for a uint16_t.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most) return {};
    return value;
}

// "application PORT UDP/DTLS/SCTP webrtc-datachannel"
bool is_data_channel_media(std::string_view media)
{
    constexpr std::string_view kind = "application ", transport = " UDP/DTLS/SCTP webrtc-datachannel";
    // The size test asks for at least one character between the two fixed parts, so the length
    // taken for the port below cannot wrap below zero.
    if (media.size() <= kind.size() + transport.size() || !media.starts_with(kind) || !media.ends_with(transport)) {
        return false;
    }
    auto port = media.substr(kind.size(), media.size() - kind.size() - transport.size());
    return read_number<uint16_t>(port, 0, 65535).has_value();
}

// A value given at session level may be given again in the media section,
// but never as something else.
bool set_once(std::optional<std::string> &slot, std::string_view value)
{
    // The comparison is of text, so the same fingerprint in capitals and then in small letters
    // counts as different.
    if (slot && *slot != value) return false;
    slot = std::string(value);
    return true;
}

}  // namespace

bool is_ice_text(std::string_view text, size_t least)
{
    if (text.size() < least || text.size() > LONGEST_ICE_TEXT) return false;
    for (char c : text) {
        if (!is_ice_char(c)) return false;
    }
    return true;
}

std::string fingerprint_text(const Fingerprint &fingerprint)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : fingerprint) {
        if (!text.empty()) text += ':';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::optional<Fingerprint> read_fingerprint(std::string_view text)
{
    Fingerprint fingerprint{};
    // 32 pairs with 31 colons between them make 95 characters; with the size fixed here, the
    // indexes below stay inside the text.
    if (text.size() != fingerprint.size() * 3 - 1) return std::nullopt;
    for (size_t k = 0; k < fingerprint.size(); ++k) {
        int high = hex_value(text[3 * k]), low = hex_value(text[3 * k + 1]);
        // The last pair has no colon after it: for k = 31 the test of k must come first, since 3 *
        // 31 + 2 = 95 is past the end.
        if (high < 0 || low < 0 || (k + 1 < fingerprint.size() && text[3 * k + 2] != ':')) return std::nullopt;
        fingerprint[k] = static_cast<uint8_t>(high << 4 | low);
    }
    return fingerprint;
}

OfferOrReason read_offer(std::string_view text)
{
    if (text.size() > LARGEST_OFFER)
        return refused("the offer is larger than " + std::to_string(LARGEST_OFFER) + " bytes");
    for (char c : text) {
        // A byte above 0x7F is negative where char is signed, and then c < 0x20 refuses it; a tab
        // is refused as well.
        if ((c < 0x20 || c > 0x7E) && c != '\r' && c != '\n') return refused("the offer holds a byte that is not text");
    }
    std::optional<std::string> ufrag, pwd, fingerprint, setup, mid, sctp_port, max_message_size;
    int sections = 0;
    bool first = true;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read: find gives npos, substr takes the whole
        // rest, and the text becomes empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (first) {
            if (line != "v=0") return refused("the offer does not begin with v=0");
            first = false;
            continue;
        }
        if (line.size() < 2 || line[1] != '=') return refused("the offer has a line that is no field");
        if (line.starts_with("m=")) {
            if (++sections > 1) return refused("the offer has more than one media section");
            if (!is_data_channel_media(line.substr(2))) {
                return refused("the offer's media is not a data channel over UDP/DTLS/SCTP");
            }
            continue;
        }
        if (!line.starts_with("a=")) continue;
        std::string_view attribute = line.substr(2);
        size_t colon = attribute.find(':');
        // Without a colon the whole attribute is the name and the value is empty, so a bare a=mid
        // is collected as an empty mid and refused below.
        std::string_view name = attribute.substr(0, colon);
        std::string_view value = colon == std::string_view::npos ? std::string_view{} : attribute.substr(colon + 1);
        bool consistent = true;
        if (name == "ice-ufrag")
            consistent = set_once(ufrag, value);
        else if (name == "ice-pwd")
            consistent = set_once(pwd, value);
        else if (name == "fingerprint" && value.starts_with("sha-256 "))
            consistent = set_once(fingerprint, value.substr(8));
        else if (name == "setup")
            consistent = set_once(setup, value);
        else if (name == "mid")
            consistent = set_once(mid, value);
        else if (name == "sctp-port")
            consistent = set_once(sctp_port, value);
        else if (name == "max-message-size")
            consistent = set_once(max_message_size, value);
        if (!consistent) return refused("the offer gives a=" + std::string(name) + " twice, differently");
    }
    if (first) return refused("the offer is empty");
    if (sections != 1) return refused("the offer has no media section");
    if (!ufrag || !is_ice_text(*ufrag, 4)) return refused("the offer has no valid a=ice-ufrag");
    if (!pwd || !is_ice_text(*pwd, 22)) return refused("the offer has no valid a=ice-pwd");
    if (!fingerprint) return refused("the offer has no a=fingerprint:sha-256");
    auto fingerprint_bytes = read_fingerprint(*fingerprint);
    if (!fingerprint_bytes) return refused("the offer's sha-256 fingerprint is not 32 hex pairs");
    // With actpass or passive the page can be the DTLS server; active would make both sides
    // clients.
    if (!setup || (*setup != "actpass" && *setup != "passive")) {
        return refused("the offer's a=setup does not let the panel be the DTLS client");
    }
    if (!mid || !is_token(*mid)) return refused("the offer has no valid a=mid");

    Offer offer{*ufrag, *pwd, *fingerprint_bytes, *mid};
    if (sctp_port) {
        auto port = read_number<uint16_t>(*sctp_port, 1, 65535);
        if (!port) return refused("the offer's a=sctp-port is not a port");
        offer.sctp_port = *port;
    }
    if (max_message_size) {
        auto size = read_number<uint32_t>(*max_message_size, 0, UINT32_MAX);
        if (!size) return refused("the offer's a=max-message-size is not a number");
        offer.max_message_size = *size;
    }
    return {offer, {}};
}

}  // namespace sdp
