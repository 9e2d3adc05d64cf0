// The panel's side of the block: every connected input source, combined and
// written into the level bytes as soon as one of them changes (each source's
// presses and gaps kept long enough for the game to see, see
// level_pacing.h), and the coins and scans counted out through their
// one-shot bytes. A source that goes away or lets go takes all its presses
// with it at once, whatever of it still waited for its minimum. Its writes
// are serialised by one lock, so a source on another thread (the keyboard's)
// may write the block itself; each change written sets the slider's wake
// event, where deckgate made one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "block_wake.h"
#include "control_levels.h"
#include "level_pacing.h"
#include "one_shot_queue.h"
#include "performance_clock.h"
#include "wire_format.h"

using SourceId = unsigned;

// The coins and scans of one source taken back before the game saw them.
struct Withdrawn {
    unsigned coins = 0;
    unsigned scans = 0;
};

class InputBoard {
public:
    using Clock = std::function<BoardClock::time_point()>;

    // `block` outlives the board. `clock` gives the time that the minimum
    // levels and the one-shots are paced by.
    explicit InputBoard(shared_block &block, Clock clock = BoardClock::now);
    // Writes what the sources hold last, without waiting for any minimum.
    ~InputBoard();

    // Lets go of every level in the block, whoever left it held (a panel
    // that was killed, say), before the first source joins.
    void take_over();

    SourceId add_source();
    // Releases everything the source held, at once, and forgets it; its
    // coins and scans still count.
    void remove_source(SourceId source);
    // Takes back the source's coins and scans that the game has not taken
    // (a controller closed for misbehaving).
    Withdrawn withdraw_one_shots(SourceId source);

    // Takes the source's whole newest state: every input path's one entry
    // for cells, beams and buttons. Shown at once, or after the minimum of a
    // press or gap just shown (the newest within NEWEST_SHOWN_WITHIN). False
    // when the source held exactly this already (a repeat): nothing is written.
    bool set_touch(SourceId source, const wire::TouchState &touch);
    // set_touch from any thread: writes the block at once but leaves the
    // change and due listeners to announce_change(), which the caller runs
    // on the board's own thread.
    bool set_touch_from_elsewhere(SourceId source, const wire::TouchState &touch);
    void announce_change();
    void put_card(SourceId source, const wire::Card &card);
    void take_card(SourceId source);
    // Lets go of every cell, beam, button and card of the source at once,
    // dropping whatever of it waited for its minimum.
    void release(SourceId source);
    // One more coin or scan from the source owed to the game, posted once it
    // took the last.
    void insert_coin(SourceId source);
    void request_scan(SourceId source);

    // Does what has come due: a level change that waited for its minimum, a
    // one-shot the game has taken or left too long.
    void settle();
    // When settle has something to do next; called after every change.
    void on_due(std::function<void(BoardClock::time_point)> listener) { on_due_ = std::move(listener); }
    // Told of a coin or scan withdrawn because the game did not take it.
    void on_notice(std::function<void(const std::string &)> listener) { on_notice_ = std::move(listener); }
    // Writes what the sources hold now, without waiting for any minimum.
    void flush();
    unsigned coins_owed() const;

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
    // The board's clock right after the most recent write of the level
    // bytes, before the change listener ran; the epoch before the first.
    BoardClock::time_point last_written_at() const;

private:
    struct Source {
        ControlLevels held;  // what the source holds now
        LevelPacer pacer;    // what of it the block may show now
    };

    // The source's held levels paced, and the combination written; the
    // caller holds lock_.
    void pace(Source &source);
    // pace, then the lock let go and the listeners told.
    void update(Source &source, std::unique_lock<std::mutex> &hold);
    // Writes the combination of what every source's pacer shows; the
    // caller holds lock_.
    void write_shown();
    void tell_due();

    mutable std::mutex lock_;
    BlockWake wake_;
    shared_block &block_;
    Clock clock_;
    OneShotQueue coins_;
    OneShotQueue scans_;
    std::map<SourceId, Source> sources_;
    // What the block's level bytes were last set to: the combination.
    ControlLevels written_;
    SourceId next_source_ = 1;
    uint64_t card_order_ = 0;
    BoardClock::time_point last_written_at_{};
    std::function<void()> on_change_;
    std::function<void(BoardClock::time_point)> on_due_;
    std::function<void(const std::string &)> on_notice_;
};

// What became of one frame from a page.
struct FrameOutcome {
    // repeated: a state frame the same as the last, which writes nothing.
    enum Kind { applied, repeated, heartbeat_received, unknown_type, malformed } kind = applied;
    std::string close_reason;   // malformed: why the connection is closed
    wire::Heartbeat heartbeat;  // heartbeat_received: what to echo
};

// Decodes a page's frame and applies it to the board for `source`. A
// malformed frame changes nothing.
FrameOutcome apply_page_frame(InputBoard &board, SourceId source, std::span<const uint8_t> frame);
// The same for a message decoded already.
FrameOutcome apply_page_message(InputBoard &board, SourceId source, const wire::Decoded &decoded);
