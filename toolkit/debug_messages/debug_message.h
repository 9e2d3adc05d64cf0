// One message of the debugger output as the shared buffer holds it. Any
// process may write that buffer, so nothing in it is trusted: the process id
// is only what the writer put there, and the text ends at its first NUL or at
// the end of the buffer, whichever comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The buffer's size: a 4-byte process id, then the text.
constexpr size_t DEBUG_BUFFER_BYTES = 4096;
constexpr size_t DEBUG_MESSAGE_MOST_BYTES = DEBUG_BUFFER_BYTES - sizeof(uint32_t);

struct DebugMessage {
    uint32_t process_id = 0;  // the writer's claim, not a checked fact
    std::string text;         // at most DEBUG_MESSAGE_MOST_BYTES, no NUL
};

// The message the buffer's bytes hold (little-endian process id first).
DebugMessage read_debug_buffer(std::span<const char, DEBUG_BUFFER_BYTES> buffer);
