// Wakes the input board when it has something due: a press or gap that has
// stood its minimum, a coin or scan the game may have taken. Armed only
// while something waits, so an idle panel has no timer running.
#pragma once

#include "input_board.h"
#include "net_types.h"

class BoardTimer {
public:
    // `board` outlives the timer; withdrawn coins and scans are said on the console.
    BoardTimer(net::io_context &io, InputBoard &board);
    ~BoardTimer();
    // Writes what waits for its minimum at once and stops waking the board
    // (the panel stops: nothing may keep it running).
    void stop();

private:
    void arm(BoardClock::time_point due);

    InputBoard &board_;
    net::basic_waitable_timer<BoardClock> timer_;
    bool armed_ = false;
    bool stopped_ = false;
    BoardClock::time_point armed_for_{};
};
