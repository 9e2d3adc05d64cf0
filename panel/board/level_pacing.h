// Keeps every press and every gap between presses in the block long enough
// for the game to see it. Over Wi-Fi a press that was delayed often arrives
// together with its release; written back to back, the slider thread or the
// game's poll would never see the press. Each cell, beam and button therefore
// keeps an on/off level for at least its minimum time; changes that come
// sooner wait in order, so a burst of taps reaches the game as a burst of taps.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <optional>

#include "control_levels.h"

using BoardClock = std::chrono::steady_clock;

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
// Changes of one control waiting at most; a longer burst drops its oldest
// pending tap (a press and its release) rather than trailing ever later.
constexpr size_t MAX_WAITING_CHANGES = 64;

class LevelPacer {
public:
    // What the block should show now.
    const ControlLevels &shown() const { return shown_; }
    // The levels the sources hold now; shown at once where the minimum allows.
    void want(const ControlLevels &levels, BoardClock::time_point now);
    // Shows the waiting changes whose time has come.
    void advance(BoardClock::time_point now);
    // When advance has something to do next; nothing while no change waits.
    std::optional<BoardClock::time_point> next_due() const;
    // Shows what was wanted last, now, whatever the minimums (the panel stops).
    void finish();

private:
    static constexpr size_t LANES = CELL_COUNT + BEAM_COUNT + 2;
    struct Lane {
        std::deque<uint8_t> waiting;     // levels to show after the current one, in order
        BoardClock::time_point since{};  // when the current on/off level was shown
    };
    std::array<Lane, LANES> lanes_;
    ControlLevels shown_;
};
