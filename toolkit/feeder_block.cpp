#include "feeder_block.h"

#include <bit>
#include <stdexcept>

std::array<uint8_t, SHARED_BLOCK_SIZE> FeederBlock::bytes() const
{
    return std::bit_cast<std::array<uint8_t, SHARED_BLOCK_SIZE>>(load_whole_block(block()));
}

void FeederBlock::set_byte(size_t offset, uint8_t value)
{
    if (offset >= SHARED_BLOCK_SIZE) throw std::out_of_range("a block offset past its 150 bytes");
    store_block_byte_at(block(), offset, value);
}

void FeederBlock::fill(uint8_t value)
{
    fill_block(block(), value);
}
