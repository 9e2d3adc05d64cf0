#include "block_writer.h"

#include <stdexcept>

#include "performance_clock.h"

void write_card(shared_block &block, uint8_t kind, std::span<const uint8_t> id)
{
    if (id.size() > SHARED_BLOCK_CARD_ID_BYTES) throw std::invalid_argument("a card ID of more than 10 bytes");
    put_card(block, kind, id.data(), id.size());
}

void remove_card(shared_block &block)
{
    take_card_away(block);
}

void BlockWake::signal()
{
    if (!event_) {
        int64_t now = performance_clock::now();
        if (now < next_look_) return;
        next_look_ = now + performance_clock::from_ms(RETRY_MS);
        event_.reset(OpenEventA(EVENT_MODIFY_STATE, FALSE, SHARED_BLOCK_WAKE_NAME));
        if (!event_) return;
    }
    SetEvent(event_.get());
}
