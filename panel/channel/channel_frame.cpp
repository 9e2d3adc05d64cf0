/*
 * Turns a channel message into a numbered state and back: a type byte, a four-byte sequence with
 * the highest byte first, then the WebSocket state frame without its own first byte. decode puts
 * that byte back so that wire::decode can judge the rest, and passes on its refusal.
 */
#include "channel_frame.h"

#include <algorithm>

namespace channel {

Decoded decode(std::span<const uint8_t> frame)
{
    if (frame.size() != CHANNEL_STATE_SIZE || frame[0] != CHANNEL_STATE) {
        return wire::Malformed{"a channel message must be one numbered state of " + std::to_string(CHANNEL_STATE_SIZE) +
                               " bytes"};
    }
    // The state's own rules live with the WebSocket frame's reader.
    std::array<uint8_t, wire::STATE_SIZE> state_frame{static_cast<uint8_t>(wire::PageMessage::state)};
    std::copy(frame.begin() + 5, frame.end(), state_frame.begin() + 1);
    wire::Decoded state = wire::decode(state_frame);
    if (auto *malformed = std::get_if<wire::Malformed>(&state)) return *malformed;
    // The first byte is widened before the shift, since shifting it by 24 as an int could reach
    // the sign bit.
    uint32_t sequence = static_cast<uint32_t>(frame[1]) << 24 | frame[2] << 16 | frame[3] << 8 | frame[4];
    return NumberedState{sequence, std::get<wire::TouchState>(state)};
}

std::array<uint8_t, CHANNEL_STATE_SIZE> encode(uint32_t sequence,
                                               std::span<const uint8_t, wire::STATE_SIZE> state_frame)
{
    std::array<uint8_t, CHANNEL_STATE_SIZE> frame{CHANNEL_STATE, static_cast<uint8_t>(sequence >> 24),
                                                  static_cast<uint8_t>(sequence >> 16),
                                                  static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
    std::copy(state_frame.begin() + 1, state_frame.end(), frame.begin() + 5);
    return frame;
}

}  // namespace channel
