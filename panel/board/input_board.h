// The panel's side of the block: every connected input source, combined and
// written into the level bytes as soon as one of them changes, and the
// one-shot bytes for coins and scans. A source that goes away takes all its
// presses with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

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
    void put_card(SourceId source, const wire::Card &card);
    void take_card(SourceId source);
    // Lets go of every cell, beam, button and card of the source.
    void release(SourceId source);
    void insert_coin();
    void request_scan();

    // Writes the held levels again where the block lost them (a plug-in
    // clears the whole block when the game starts).
    void restore_lost_levels();

    const ControlLevels &combined() const { return written_; }
    // What one source holds (nothing for an unknown one), and what all the
    // others hold together.
    ControlLevels levels_of(SourceId source) const;
    ControlLevels combined_except(SourceId source) const;
    // Called after every change of what the sources hold.
    void on_change(std::function<void()> listener) { on_change_ = std::move(listener); }
    size_t source_count() const { return sources_.size(); }
    // The performance counter right after the most recent write of the
    // level bytes, before the change listener ran; 0 before the first.
    int64_t last_written_at() const { return last_written_at_; }

private:
    void update();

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
