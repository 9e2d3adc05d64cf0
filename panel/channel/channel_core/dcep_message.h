// The data channel establishment protocol: the page's DATA_CHANNEL_OPEN and
// the panel's DATA_CHANNEL_ACK, carried on SCTP with PPID 50.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dcep {

constexpr uint32_t PPID_CONTROL = 50;
constexpr uint32_t PPID_BINARY = 53;
constexpr uint32_t PPID_BINARY_EMPTY = 57;
constexpr uint8_t OPEN = 0x03;
constexpr uint8_t ACK = 0x02;
// Channel types; the high bit means unordered.
constexpr uint8_t RELIABLE = 0x00;
constexpr uint8_t PARTIAL_RELIABLE_REXMIT = 0x01;
constexpr uint8_t PARTIAL_RELIABLE_TIMED = 0x02;
constexpr uint8_t UNORDERED = 0x80;

struct Open {
    uint8_t channel_type = 0;
    uint16_t priority = 0;
    uint32_t reliability = 0;
    std::string label;
    std::string protocol;

    bool operator==(const Open &) const = default;
    // What the page asks for: `ordered: false, maxRetransmits: 0`.
    bool is_newest_state() const { return channel_type == (UNORDERED | PARTIAL_RELIABLE_REXMIT) && reliability == 0; }
};

// A DATA_CHANNEL_OPEN whose lengths add up and whose channel type is known.
std::optional<Open> read_open(std::span<const uint8_t> message);
std::vector<uint8_t> write_open(const Open &open);
std::vector<uint8_t> write_ack();

}  // namespace dcep
