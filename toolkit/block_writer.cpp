#include "block_writer.h"

#include <atomic>
#include <stdexcept>

namespace {

std::atomic_ref<uint8_t> shared(uint8_t &byte)
{
    return std::atomic_ref<uint8_t>(byte);
}

}  // namespace

uint8_t read_block_byte(const uint8_t &byte)
{
    // atomic_ref needs a mutable object; the load changes nothing.
    return shared(const_cast<uint8_t &>(byte)).load(std::memory_order_acquire);
}

void write_block_byte(uint8_t &byte, uint8_t value)
{
    shared(byte).store(value, std::memory_order_release);
}

void write_card(shared_block &block, uint8_t kind, std::span<const uint8_t> id)
{
    if (id.size() > SHARED_BLOCK_CARD_ID_BYTES) throw std::invalid_argument("a card ID of more than 10 bytes");
    remove_card(block);
    shared(block.card_kind).store(kind, std::memory_order_relaxed);
    for (size_t i = 0; i < SHARED_BLOCK_CARD_ID_BYTES; ++i) {
        shared(block.card_id[i]).store(i < id.size() ? id[i] : 0, std::memory_order_relaxed);
    }
    // Release: a reader that sees the card present sees all of it.
    shared(block.card_present).store(1, std::memory_order_release);
}

void remove_card(shared_block &block)
{
    shared(block.card_present).store(0, std::memory_order_relaxed);
    // The card's bytes change only after the reader can see it gone.
    std::atomic_thread_fence(std::memory_order_release);
}
