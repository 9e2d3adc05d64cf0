/*
 * Reads and writes STUN messages byte by byte in network order. A request is taken apart in one
 * walk over its attributes, which checks the layout and the CRC but leaves the keyed check to
 * integrity_matches, so a caller has to make both calls before it relies on the request. Written
 * messages start as a header with length 0, gain their attributes and are finished by sign;
 * nothing may be appended after that, since the length, the HMAC and the CRC would no longer fit.
 */
#include "stun_message.h"

#include <algorithm>

namespace stun {

namespace {

constexpr uint16_t BINDING_REQUEST = 0x0001;
constexpr uint16_t BINDING_SUCCESS = 0x0101;
constexpr uint16_t USERNAME = 0x0006;
constexpr uint16_t MESSAGE_INTEGRITY = 0x0008;
constexpr uint16_t XOR_MAPPED_ADDRESS = 0x0020;
constexpr uint16_t PRIORITY = 0x0024;
constexpr uint16_t USE_CANDIDATE = 0x0025;
constexpr uint16_t FINGERPRINT = 0x8028;
constexpr uint16_t ICE_CONTROLLED = 0x8029;
constexpr uint16_t ICE_CONTROLLING = 0x802A;
constexpr uint32_t FINGERPRINT_XOR = 0x5354554E;
constexpr size_t FINGERPRINT_ATTRIBUTE_SIZE = 8;
constexpr size_t INTEGRITY_ATTRIBUTE_SIZE = 4 + INTEGRITY_SIZE;

uint16_t read16(std::span<const uint8_t> bytes, size_t at)
{
    // There is no bounds check here: the caller must know that at + 1 is inside the bytes.
    return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

uint32_t read32(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint32_t>(read16(bytes, at)) << 16 | read16(bytes, at + 2);
}

void put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    put16(out, static_cast<uint16_t>(value >> 16));
    put16(out, static_cast<uint16_t>(value));
}

void set_length(std::vector<uint8_t> &message, size_t body_size)
{
    message[2] = static_cast<uint8_t>(body_size >> 8);
    message[3] = static_cast<uint8_t>(body_size);
}

std::vector<uint8_t> header(uint16_t type, const TransactionId &transaction)
{
    std::vector<uint8_t> message;
    put16(message, type);
    put16(message, 0);
    put32(message, MAGIC_COOKIE);
    message.insert(message.end(), transaction.begin(), transaction.end());
    return message;
}

void put_attribute(std::vector<uint8_t> &message, uint16_t type, std::span<const uint8_t> value)
{
    put16(message, type);
    put16(message, static_cast<uint16_t>(value.size()));
    message.insert(message.end(), value.begin(), value.end());
    // The length field keeps the unpadded size while the value is filled up with zeros to a
    // multiple of four: 9 bytes are counted as 9 and take up 12. Rounding the whole message works
    // because the header's 20 bytes are already a multiple of four.
    message.resize((message.size() + 3) & ~size_t{3}, 0);
}

// Appends MESSAGE-INTEGRITY and FINGERPRINT, each over what precedes it with
// the header's length counting up to and including that attribute.
void sign(std::vector<uint8_t> &message, std::string_view password, const HmacSha1 &hmac)
{
    // The attribute is counted before it is appended: a message of 60 bytes gets the length 60 -
    // 20 + 24 = 64, and the HMAC is taken over those 60 bytes.
    set_length(message, message.size() - HEADER_SIZE + INTEGRITY_ATTRIBUTE_SIZE);
    Integrity integrity = hmac({reinterpret_cast<const uint8_t *>(password.data()), password.size()}, message);
    put_attribute(message, MESSAGE_INTEGRITY, integrity);
    // The 60-byte message is now 84 bytes long, so the length becomes 84 - 20 + 8 = 72; it must be
    // set before the CRC, which covers the header too.
    set_length(message, message.size() - HEADER_SIZE + FINGERPRINT_ATTRIBUTE_SIZE);
    uint32_t fingerprint = crc32(message) ^ FINGERPRINT_XOR;
    put16(message, FINGERPRINT);
    put16(message, 4);
    put32(message, fingerprint);
}

// Attributes a request may carry whose length is fixed; any other
// comprehension-required attribute (below 0x8000) makes it no check of ours.
std::optional<size_t> known_size(uint16_t type)
{
    switch (type) {
    case PRIORITY:
        return 4;
    case USE_CANDIDATE:
        return 0;
    case ICE_CONTROLLED:
    case ICE_CONTROLLING:
        return 8;
    default:
        return std::nullopt;
    }
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the lowest bit is set and zero when it is not, so the
            // polynomial is mixed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

bool looks_like_stun(std::span<const uint8_t> datagram)
{
    return datagram.size() >= HEADER_SIZE && (datagram[0] & 0xC0) == 0 && read32(datagram, 4) == MAGIC_COOKIE;
}

std::optional<BindingRequest> read_binding_request(std::span<const uint8_t> datagram)
{
    if (!looks_like_stun(datagram) || datagram.size() > LARGEST_REQUEST) return std::nullopt;
    if (read16(datagram, 0) != BINDING_REQUEST) return std::nullopt;
    size_t body = read16(datagram, 2);
    // The length has to account for the whole datagram, so neither trailing bytes nor a cut-off
    // message gets through.
    if (body % 4 != 0 || HEADER_SIZE + body != datagram.size()) return std::nullopt;

    BindingRequest request;
    std::copy_n(datagram.begin() + 8, request.transaction.size(), request.transaction.begin());
    bool have_username = false, have_integrity = false, have_fingerprint = false;
    for (size_t at = HEADER_SIZE; at < datagram.size();) {
        // FINGERPRINT must be last, and four bytes must remain for an attribute's type and length
        // before they are read.
        if (have_fingerprint || datagram.size() - at < 4) return std::nullopt;
        uint16_t type = read16(datagram, at);
        size_t size = read16(datagram, at + 2);
        size_t padded = (size + 3) & ~size_t{3};
        // The subtraction cannot wrap because at least four bytes were found above. The padding
        // must be present too, even after the last attribute.
        if (datagram.size() - at - 4 < padded) return std::nullopt;
        auto value = datagram.subspan(at + 4, size);
        // After MESSAGE-INTEGRITY only FINGERPRINT may follow.
        if (have_integrity && type != FINGERPRINT) return std::nullopt;
        switch (type) {
        case USERNAME:
            if (have_username || size == 0 || size > LARGEST_USERNAME) return std::nullopt;
            request.username.assign(value.begin(), value.end());
            have_username = true;
            break;
        case MESSAGE_INTEGRITY:
            if (size != INTEGRITY_SIZE) return std::nullopt;
            std::copy(value.begin(), value.end(), request.integrity.begin());
            // The sender's HMAC was taken with a length that leaves out FINGERPRINT, so the copy
            // gets that shorter length: with the attribute at offset 60 it is 60 + 24 - 20 = 64,
            // though the datagram itself says 72.
            request.signed_part.assign(datagram.begin(), datagram.begin() + at);
            request.signed_part[2] = static_cast<uint8_t>((at + INTEGRITY_ATTRIBUTE_SIZE - HEADER_SIZE) >> 8);
            request.signed_part[3] = static_cast<uint8_t>(at + INTEGRITY_ATTRIBUTE_SIZE - HEADER_SIZE);
            have_integrity = true;
            break;
        case FINGERPRINT:
            // The CRC runs over the datagram as received: its header length already counts
            // FINGERPRINT, which is the last attribute.
            if (size != 4 || read32(value, 0) != (crc32(datagram.first(at)) ^ FINGERPRINT_XOR)) return std::nullopt;
            have_fingerprint = true;
            break;
        default:
            // From 0x8000 up an unknown type is passed over, and only a known one is held to its
            // size.
            if (type < 0x8000) {
                auto expected = known_size(type);
                if (!expected || *expected != size) return std::nullopt;
                if (type == USE_CANDIDATE) request.use_candidate = true;
            } else if (auto expected = known_size(type); expected && *expected != size) {
                return std::nullopt;
            }
        }
        at += 4 + padded;
    }
    if (!have_username || !have_integrity || !have_fingerprint) return std::nullopt;
    return request;
}

bool integrity_matches(const BindingRequest &request, std::string_view password, const HmacSha1 &hmac)
{
    Integrity expected =
        hmac({reinterpret_cast<const uint8_t *>(password.data()), password.size()}, request.signed_part);
    // Compared whole, not stopping at the first differing byte.
    uint8_t difference = 0;
    for (size_t k = 0; k < expected.size(); ++k)
        difference |= expected[k] ^ request.integrity[k];
    return difference == 0;
}

std::vector<uint8_t> write_binding_success(const TransactionId &transaction, const Endpoint &seen_from,
                                           std::string_view password, const HmacSha1 &hmac)
{
    std::vector<uint8_t> message = header(BINDING_SUCCESS, transaction);
    // Byte 1 is the family, IPv4. The port is XORed with the cookie's upper 16 bits: 5000 is
    // 0x1388, and with 0x2112 it goes out as 0x329A. The casts keep the low byte of each result.
    std::array<uint8_t, 8> address{0, 0x01, static_cast<uint8_t>((seen_from.port >> 8) ^ (MAGIC_COOKIE >> 24)),
                                   static_cast<uint8_t>(seen_from.port ^ (MAGIC_COOKIE >> 16))};
    for (size_t k = 0; k < 4; ++k) {
        address[4 + k] = seen_from.address[k] ^ static_cast<uint8_t>(MAGIC_COOKIE >> (24 - 8 * k));
    }
    put_attribute(message, XOR_MAPPED_ADDRESS, address);
    sign(message, password, hmac);
    return message;
}

std::vector<uint8_t> write_binding_request(const TransactionId &transaction, std::string_view username,
                                           bool use_candidate, std::string_view password, const HmacSha1 &hmac)
{
    std::vector<uint8_t> message = header(BINDING_REQUEST, transaction);
    put_attribute(message, USERNAME, {reinterpret_cast<const uint8_t *>(username.data()), username.size()});
    std::array<uint8_t, 4> priority{0x6E, 0x7F, 0x1E, 0xFF};
    put_attribute(message, PRIORITY, priority);
    std::array<uint8_t, 8> tie_breaker{1, 2, 3, 4, 5, 6, 7, 8};
    put_attribute(message, ICE_CONTROLLING, tie_breaker);
    if (use_candidate) put_attribute(message, USE_CANDIDATE, {});
    sign(message, password, hmac);
    return message;
}

}  // namespace stun
