#pragma once

#include <cstdint>

#include "shared_block.h"
#include "win32_handles.h"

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
