// The input feeder's side of the shared block, as the tests use it: the
// feeder's own mapping of the real named block. Every byte is read and
// written through block_access.h; block() is the mapped block to hand to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_access.h"
#include "block_mapping.h"
#include "shared_block.h"

class FeederBlock {
public:
    shared_block &block() { return mapping_.block(); }
    const shared_block &block() const { return mapping_.block(); }

    // All 150 bytes as they stand, in the block's order.
    std::array<uint8_t, SHARED_BLOCK_SIZE> bytes() const;

    // Writes the byte at `offset` (below SHARED_BLOCK_SIZE) of the block.
    void set_byte(size_t offset, uint8_t value);

    // Sets all 150 bytes to `value`, e.g. to show that an init clears them.
    void fill(uint8_t value);

private:
    BlockMapping mapping_;
};

// Sets every byte of a run of the block (beams, cells, LEDs, card ID) to `value`.
template <size_t N> void fill_block_bytes(uint8_t (&run)[N], uint8_t value)
{
    std::array<uint8_t, N> same;
    same.fill(value);
    store_block_bytes(run, same.data(), N);
}
