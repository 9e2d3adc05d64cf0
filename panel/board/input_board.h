// The panel's side of the block: every connected input source, combined and
// written into the level bytes as soon as one of them changes, and the
// one-shot bytes for coins and scans. A source that goes away takes all its
// presses with it. Its writes are serialised by one lock, so a source on
// another thread (the keyboard's) may write the block itself; each write
// then sets the slider's wake event, where deckgate made one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "block_writer.h"
#include "control_levels.h"
#include "wire_format.h"

using SourceId = unsigned;

class InputBoard {
public:
    // `block` outlives the board.
    explicit InputBoard(shared_block &block);

    // Lets go of every level in the block, whoever left it held (a panel
    // that was killed, say), before the first source joins.
    void take_over();

    SourceId add_source();
    // Releases everything the source held and forgets it.
    void remove_source(SourceId source);

    void set_touch(SourceId source, const wire::TouchState &touch);
    // set_touch from any thread: writes the block at once but leaves the
    // change listener to announce_change(), which the caller runs on the
    // board's own thread.
    void set_touch_from_elsewhere(SourceId source, const wire::TouchState &touch);
    void announce_change();
    void put_card(SourceId source, const wire::Card &card);
    void take_card(SourceId source);
    // Lets go of every cell, beam, button and card of the source.
    void release(SourceId source);
    void insert_coin();
    void request_scan();

    // Writes the held levels again where the block lost them (a plug-in
    // clears the whole block when the game starts).
    void restore_lost_levels();

    ControlLevels combined() const;
    // What one source holds (nothing for an unknown one), and what all the
    // others hold together.
    ControlLevels levels_of(SourceId source) const;
    ControlLevels combined_except(SourceId source) const;
    // Called after every change of what the sources hold.
    void on_change(std::function<void()> listener) { on_change_ = std::move(listener); }
    size_t source_count() const;
    // The performance counter right after the most recent write of the
    // level bytes, before the change listener ran; 0 before the first.
    int64_t last_written_at() const;

private:
    // Writes the combination of every source; the caller holds lock_.
    void write_combined();
    // write_combined, then the lock let go and the change listener run.
    void update(std::unique_lock<std::mutex> &hold);

    mutable std::mutex lock_;
    BlockWake wake_;
    shared_block &block_;
    std::map<SourceId, ControlLevels> sources_;
    // What the block's level bytes were last set to: the combination.
    ControlLevels written_;
    SourceId next_source_ = 1;
    uint64_t card_order_ = 0;
    int64_t last_written_at_ = 0;
    std::function<void()> on_change_;
};

// What became of one frame from a page.
struct FrameOutcome {
    enum Kind { applied, heartbeat_received, unknown_type, malformed } kind = applied;
    std::string close_reason;  // malformed: why the connection is closed
    wire::Heartbeat heartbeat; // heartbeat_received: what to echo
};

// Decodes a page's frame and applies it to the board for `source`. A
// malformed frame changes nothing.
FrameOutcome apply_page_frame(InputBoard &board, SourceId source, std::span<const uint8_t> frame);
