// The host side's card writer on top of block_access.h: the same card
// protocol as put_card and take_card_away, taking the ID as a span and
// refusing one longer than the block holds. Every other touch of the block
// goes through block_access.h directly.
#pragma once

#include <cstdint>
#include <span>

#include "block_access.h"
#include "shared_block.h"

// Puts the card of `kind` with `id` (at most SHARED_BLOCK_CARD_ID_BYTES
// bytes; the rest of card_id is cleared) at the reader.
void write_card(shared_block &block, uint8_t kind, std::span<const uint8_t> id);

// Takes the card away from the reader; its kind and ID stay.
void remove_card(shared_block &block);
