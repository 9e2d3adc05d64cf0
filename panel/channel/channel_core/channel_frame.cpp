/*
 * Converts between a numbered state and its bytes on the data channel. Reading rebuilds a
 * WebSocket state frame from the body and passes it to wire::decode, so both transports accept the
 * same states; writing replaces that frame's type byte with the nine-byte header.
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
    std::copy(frame.begin() + CHANNEL_STATE_HEADER, frame.end(), state_frame.begin() + 1);
    wire::Decoded state = wire::decode(state_frame);
    if (auto *malformed = std::get_if<wire::Malformed>(&state)) return *malformed;
    auto read32 = [&](size_t at) {
        // The cast keeps a top byte of 0x80 or more from being shifted into the sign bit of an
        // int.
        return static_cast<uint32_t>(frame[at]) << 24 | frame[at + 1] << 16 | frame[at + 2] << 8 | frame[at + 3];
    };
    // A state frame of the right size decodes to a TouchState or Malformed, so std::get cannot
    // throw here.
    return NumberedState{read32(1), read32(5), std::get<wire::TouchState>(state)};
}

std::array<uint8_t, CHANNEL_STATE_SIZE> encode(uint32_t sequence, uint32_t page_ms,
                                               std::span<const uint8_t, wire::STATE_SIZE> state_frame)
{
    std::array<uint8_t, CHANNEL_STATE_SIZE> frame{CHANNEL_STATE};
    for (size_t k = 0; k < 4; ++k) {
        // Highest byte first: k = 0 shifts by 24 and k = 3 by 0, the order read32 expects.
        frame[1 + k] = static_cast<uint8_t>(sequence >> (24 - 8 * k));
        frame[5 + k] = static_cast<uint8_t>(page_ms >> (24 - 8 * k));
    }
    std::copy(state_frame.begin() + 1, state_frame.end(), frame.begin() + CHANNEL_STATE_HEADER);
    return frame;
}

}  // namespace channel
