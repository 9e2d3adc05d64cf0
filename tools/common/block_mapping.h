// The feeder's view of the named block: created when no plug-in has made it
// yet, opened otherwise, and mapped for reading and writing.
#pragma once

#include <windows.h>

#include "shared_block.h"

class BlockMapping {
public:
    // Throws std::runtime_error naming the failed call and its error code.
    BlockMapping();
    ~BlockMapping();
    BlockMapping(const BlockMapping &) = delete;
    BlockMapping &operator=(const BlockMapping &) = delete;

    shared_block &block() const { return *block_; }
    // True when no other program had the block open: it then ends with the feeder.
    bool created() const { return created_; }

private:
    HANDLE mapping_;
    shared_block *block_;
    bool created_;
};

// Plain byte access to the block that the compiler may not cache, since the
// plug-ins change the bytes from other processes.
inline uint8_t read_byte(const uint8_t &byte)
{
    return *static_cast<const volatile uint8_t *>(&byte);
}
inline void write_byte(uint8_t &byte, uint8_t value)
{
    *static_cast<volatile uint8_t *>(&byte) = value;
}
