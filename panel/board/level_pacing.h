// Keeps every press and every gap between presses in the block long enough
// for the game to see it. Over Wi-Fi a press that was delayed often arrives
// together with its release; written back to back, the slider thread or the
// game's poll would never see the press. Each cell, beam and button therefore
// keeps an on/off level for at least its minimum time; changes that come
// sooner wait in order, so a short burst of taps reaches the game as a burst
// of taps, and the newest state always within NEWEST_SHOWN_WITHIN.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "control_levels.h"
#include "performance_clock.h"

// A cell: deckgate's slider thread copies the cells about once a millisecond
// (1.08 ms under Wine, up to 2 ms on Windows with the timer raised). Five
// milliseconds spans at least two passes even when one pass is late by a
// whole 4 ms scheduler tick, and is far below the 25 ms that each half of a
// very fast 20-a-second trill on one cell lasts.
constexpr auto CELL_MIN_LEVEL = std::chrono::milliseconds(5);
// A beam or button: the game reads them once a frame (16.7 ms at 60 Hz), so
// a level must outlast one frame with a little room for a late one; an air
// trill of 8 a second still has 60 ms halves.
constexpr auto BUTTON_MIN_LEVEL = std::chrono::milliseconds(20);
// The latest the newest state of a control reaches the block after it came.
// A burst longer than this (ten taps of a beam in one read, a backlog) keeps
// the taps that fit and merges the rest into the last one: a tap played
// later than this would be judged a miss by the game anyway.
constexpr auto NEWEST_SHOWN_WITHIN = std::chrono::milliseconds(100);
// Changes of one control waiting at most: as many minimums as fit in the bound.
constexpr size_t CELL_WAITING_CHANGES = NEWEST_SHOWN_WITHIN / CELL_MIN_LEVEL;
constexpr size_t BUTTON_WAITING_CHANGES = NEWEST_SHOWN_WITHIN / BUTTON_MIN_LEVEL;

// One input source's levels as the block may show them now.
class LevelPacer {
public:
    // What the block should show now.
    const ControlLevels &shown() const { return shown_; }
    // The levels the source holds now; shown at once where the minimum allows.
    void want(const ControlLevels &levels, BoardClock::time_point now);
    // Shows the waiting changes whose time has come.
    void advance(BoardClock::time_point now);
    // When advance has something to do next; nothing while no change waits.
    std::optional<BoardClock::time_point> next_due() const;
    // Shows what was wanted last, now, whatever the minimums (the panel stops).
    void finish();
    // Shows nothing held, now, dropping every waiting change; a press that
    // follows still keeps its gap.
    void let_go(BoardClock::time_point now);

private:
    static constexpr size_t LANES = CELL_COUNT + BEAM_COUNT + 2;
    static constexpr size_t MOST_WAITING = std::max(CELL_WAITING_CHANGES, BUTTON_WAITING_CHANGES);
    // The levels to show after the current one, oldest first.
    struct Waiting {
        std::array<uint8_t, MOST_WAITING> levels{};
        size_t first = 0;
        size_t count = 0;
        bool empty() const { return count == 0; }
        uint8_t front() const { return levels[first]; }
        uint8_t &back() { return levels[(first + count - 1) % MOST_WAITING]; }
        void push_back(uint8_t level) { levels[(first + count++) % MOST_WAITING] = level; }
        void pop_front()
        {
            first = (first + 1) % MOST_WAITING;
            --count;
        }
        void pop_back() { --count; }
        void clear() { count = 0; }
    };
    struct Lane {
        Waiting waiting;
        BoardClock::time_point since{};  // when the current on/off level was shown
    };
    std::array<Lane, LANES> lanes_;
    ControlLevels shown_;
};
