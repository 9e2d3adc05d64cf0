#include "block_writer.h"

#include <stdexcept>

void write_card(shared_block &block, uint8_t kind, std::span<const uint8_t> id)
{
    if (id.size() > SHARED_BLOCK_CARD_ID_BYTES) throw std::invalid_argument("a card ID of more than 10 bytes");
    put_card(block, kind, id.data(), id.size());
}

void remove_card(shared_block &block)
{
    take_card_away(block);
}
