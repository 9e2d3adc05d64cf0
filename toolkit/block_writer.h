// The one way the feeder, the panel and the tests write the shared block,
// over plugins/common/block_access.h. The plug-ins read it from other
// processes at any moment and the block has no lock, so every access really
// happens, and a card is written so that a reader never takes half of one
// card and half of another: presence is cleared before the card changes and
// set, with release order, only once its kind and ID are whole. cardgate
// reads presence with acquire order, reads the card twice and takes it only
// when both reads agree.
#pragma once

#include <cstdint>
#include <span>

#include "shared_block.h"
#include "win32_handles.h"

// One byte of the block, read or written as it stands in the shared memory.
uint8_t read_block_byte(const uint8_t &byte);
void write_block_byte(uint8_t &byte, uint8_t value);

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
