// The input feeder's side of the shared block: creates or opens the real
// named block and maps it for reading and writing.
#pragma once

#include <windows.h>

#include "shared_block.h"

class FeederBlock {
public:
    FeederBlock();
    ~FeederBlock();
    FeederBlock(const FeederBlock &) = delete;
    FeederBlock &operator=(const FeederBlock &) = delete;

    shared_block *operator->() const { return block_; }
    shared_block &operator*() const { return *block_; }
    unsigned char *bytes() const { return reinterpret_cast<unsigned char *>(block_); }

    // Sets all 150 bytes to `value`, e.g. to show that an init clears them.
    void fill(unsigned char value) const;

private:
    HANDLE mapping_;
    shared_block *block_;
};
