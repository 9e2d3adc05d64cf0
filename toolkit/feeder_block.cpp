#include "feeder_block.h"

#include <cstring>

void FeederBlock::fill(unsigned char value) const
{
    std::memset(&mapping_.block(), value, SHARED_BLOCK_SIZE);
}
