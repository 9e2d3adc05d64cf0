// What the page sends on the data channel: its whole state with a sequence
// number, so that the panel can tell a newer state from a late or repeated
// datagram, and the page's clock when it was sent, so that the panel can tell
// a state that waited out a stall in the browser. The state's body is the
// WebSocket state frame's, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "wire_format.h"

namespace channel {

constexpr uint8_t CHANNEL_STATE = static_cast<uint8_t>(wire::ChannelMessage::channel_state);
// Type, a 32-bit sequence number and the page's clock in ms (each
// big-endian), then the state frame's body.
constexpr size_t CHANNEL_STATE_HEADER = 1 + 4 + 4;
constexpr size_t CHANNEL_STATE_SIZE = CHANNEL_STATE_HEADER + (wire::STATE_SIZE - 1);

struct NumberedState {
    uint32_t sequence = 0;
    uint32_t page_ms = 0;
    wire::TouchState state;
};

using Decoded = std::variant<NumberedState, wire::Malformed>;

Decoded decode(std::span<const uint8_t> frame);
std::array<uint8_t, CHANNEL_STATE_SIZE> encode(uint32_t sequence, uint32_t page_ms,
                                               std::span<const uint8_t, wire::STATE_SIZE> state_frame);

}  // namespace channel
