// STUN binding requests and their answers, as an ICE-lite peer meets them:
// the page's checks come with USERNAME, MESSAGE-INTEGRITY and FINGERPRINT,
// and the panel answers each valid one with XOR-MAPPED-ADDRESS, its own
// MESSAGE-INTEGRITY and FINGERPRINT. Pure code; the HMAC comes from outside.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stun {

constexpr uint32_t MAGIC_COOKIE = 0x2112A442;
constexpr size_t HEADER_SIZE = 20;
constexpr size_t INTEGRITY_SIZE = 20;
// A page's check is about 100 bytes; anything far larger is no check of ours.
constexpr size_t LARGEST_REQUEST = 548;
constexpr size_t LARGEST_USERNAME = 513;

using TransactionId = std::array<uint8_t, 12>;
using Integrity = std::array<uint8_t, INTEGRITY_SIZE>;
// HMAC-SHA1 of `data` under `key`.
using HmacSha1 = std::function<Integrity(std::span<const uint8_t> key, std::span<const uint8_t> data)>;

struct BindingRequest {
    TransactionId transaction{};
    std::string username;
    bool use_candidate = false;
    // The bytes MESSAGE-INTEGRITY covers (the header's length as far as the
    // integrity attribute), and the integrity the sender put there.
    std::vector<uint8_t> signed_part;
    Integrity integrity{};
};

// An IPv4 address and port as the panel saw the request come from.
struct Endpoint {
    std::array<uint8_t, 4> address{};
    uint16_t port = 0;
};

// True when the datagram's first bytes are those of a STUN message (two zero
// bits and the magic cookie), so that it is not taken for a DTLS record.
bool looks_like_stun(std::span<const uint8_t> datagram);

// Reads a binding request that carries USERNAME, MESSAGE-INTEGRITY and a
// right FINGERPRINT; nothing else is a check the panel answers. The
// integrity is not checked here: `integrity_matches` does that with the key.
std::optional<BindingRequest> read_binding_request(std::span<const uint8_t> datagram);

// Whether the request's MESSAGE-INTEGRITY is the HMAC of its signed part under `password`.
bool integrity_matches(const BindingRequest &request, std::string_view password, const HmacSha1 &hmac);

// The success answer to `transaction`, signed with `password`.
std::vector<uint8_t> write_binding_success(const TransactionId &transaction, const Endpoint &seen_from,
                                           std::string_view password, const HmacSha1 &hmac);

// A binding request as the page sends one, for tests and the fuzz target.
std::vector<uint8_t> write_binding_request(const TransactionId &transaction, std::string_view username,
                                           bool use_candidate, std::string_view password, const HmacSha1 &hmac);

// The CRC-32 that FINGERPRINT uses (ISO-HDLC, as in zip and Ethernet).
uint32_t crc32(std::span<const uint8_t> bytes);

}  // namespace stun
