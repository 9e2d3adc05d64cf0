// Coins or scan requests that the panel owes the game. The block has one byte
// for each, which the game clears when it takes the event; setting it again
// before then would count two taps as one. The queue counts the taps and
// posts the next only once the game has taken the last. Each tap is kept
// with the source that gave it, so that one source's taps can be taken back.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "performance_clock.h"

// How often a posted event is looked at while the game has not taken it;
// the game takes one a frame, every 16.7 ms.
constexpr auto ONE_SHOT_LOOK_INTERVAL = std::chrono::milliseconds(2);
// When the game has taken no event for this long, the one posted is
// withdrawn with every tap still waiting behind it: the game is not reading
// the block (not started, or in another Wine prefix).
constexpr auto ONE_SHOT_WITHDRAW_AFTER = std::chrono::seconds(5);

class OneShotQueue {
public:
    // `byte` is the block's coin_pending or card_scan_request; it outlives the queue.
    explicit OneShotQueue(uint8_t &byte) : byte_(byte) {}

    // One more tap, from `owner`.
    void add(unsigned owner, BoardClock::time_point now);
    // Posts the next event once the last was taken. Returns how many events
    // were withdrawn now (the posted one and those waiting), 0 otherwise.
    unsigned advance(BoardClock::time_point now);
    // Takes back every tap of `owner` the game has not taken, the posted one
    // too; returns how many.
    unsigned withdraw(unsigned owner);
    // When advance should look again; nothing while no event is owed.
    std::optional<BoardClock::time_point> next_due() const;
    // Posted or waiting: not yet taken by the game.
    unsigned owed() const { return waiting_ + (posted_ ? 1 : 0); }

private:
    // Taps of one owner in a row, in the order they came.
    struct Run {
        unsigned owner;
        unsigned count;
    };
    uint8_t &byte_;
    std::deque<Run> runs_;
    unsigned waiting_ = 0;
    bool posted_ = false;
    unsigned posted_owner_ = 0;
    // When the game last took one, or the first owed event came.
    BoardClock::time_point progress_at_{};
    BoardClock::time_point next_look_{};
};
