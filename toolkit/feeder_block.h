// The input feeder's side of the shared block, as the tests use it: the
// feeder's own mapping of the real named block, with byte-level helpers.
#pragma once

#include "block_mapping.h"
#include "shared_block.h"

class FeederBlock {
public:
    shared_block *operator->() const { return &mapping_.block(); }
    shared_block &operator*() const { return mapping_.block(); }
    unsigned char *bytes() const { return reinterpret_cast<unsigned char *>(&mapping_.block()); }

    // Sets all 150 bytes to `value`, e.g. to show that an init clears them.
    void fill(unsigned char value) const;

private:
    BlockMapping mapping_;
};
