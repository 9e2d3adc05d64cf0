// The page's offer of a data channel, as the panel needs it: the page's ICE
// credentials, the SHA-256 fingerprint its DTLS certificate must match, the
// media's mid and the SCTP port. Pure code over the offer's text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sdp {

constexpr size_t LARGEST_OFFER = 4096;
using Fingerprint = std::array<uint8_t, 32>;

struct Offer {
    std::string ice_ufrag;
    std::string ice_pwd;
    Fingerprint fingerprint{};
    std::string mid;
    uint16_t sctp_port = 5000;
    uint32_t max_message_size = 65536;

    bool operator==(const Offer &) const = default;
};

// The offer, or the reason it is not one the panel can answer: a single
// "application" section over UDP/DTLS/SCTP with ICE credentials, a
// sha-256 fingerprint and a setup role that lets the panel be the client.
struct OfferOrReason {
    std::optional<Offer> offer;
    std::string reason;
};
OfferOrReason read_offer(std::string_view text);

// "AB:CD:..." as SDP writes a fingerprint.
std::string fingerprint_text(const Fingerprint &fingerprint);
// The reverse, or nothing for anything but 32 colon-separated hex pairs.
std::optional<Fingerprint> read_fingerprint(std::string_view text);

// Whether `text` is a valid ice-ufrag (min 4) or ice-pwd (min 22) value.
bool is_ice_text(std::string_view text, size_t least);

}  // namespace sdp
