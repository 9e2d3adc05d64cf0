// The host side's card writer on top of block_access.h: the same card
// protocol as put_card and take_card_away, taking the ID as a span and
// refusing one longer than the block holds. Every other touch of the block
// goes through block_access.h directly. Beside it, the wake event a writer
// sets after its writes.
#pragma once

#include <cstdint>
#include <span>

#include "block_access.h"
#include "shared_block.h"
#include "win32_handles.h"

// Puts the card of `kind` with `id` (at most SHARED_BLOCK_CARD_ID_BYTES
// bytes; the rest of card_id is cleared) at the reader.
void write_card(shared_block &block, uint8_t kind, std::span<const uint8_t> id);

// Takes the card away from the reader; its kind and ID stay.
void remove_card(shared_block &block);

// The wake event beside the block (SHARED_BLOCK_WAKE_NAME), set after a
// write so that a slider thread waiting on it sees the write at once. The
// event is deckgate's to create (with sliderWake=1); until it exists, a
// signal looks for it again at most once every RETRY_MS and costs nothing
// else. Once found it is held open, so a game started later with sliderWake=1
// opens the same event.
class BlockWake {
public:
    static constexpr int64_t RETRY_MS = 500;

    // After each write of the block (a run of bytes written together counts
    // once). Not thread-safe: one writer, or the writers' own lock.
    void signal();
    bool found() const { return event_ != nullptr; }

private:
    win32::unique_handle event_;
    int64_t next_look_ = 0;
};
