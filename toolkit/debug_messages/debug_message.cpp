#include "debug_message.h"

#include <algorithm>

DebugMessage read_debug_buffer(std::span<const char, DEBUG_BUFFER_BYTES> buffer)
{
    DebugMessage message;
    for (size_t i = 0; i < sizeof message.process_id; ++i) {
        message.process_id |= static_cast<uint32_t>(static_cast<unsigned char>(buffer[i])) << (8 * i);
    }
    auto text = buffer.subspan(sizeof message.process_id);
    message.text.assign(text.begin(), std::find(text.begin(), text.end(), '\0'));
    return message;
}
