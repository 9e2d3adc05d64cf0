/*
 * Keeps a single timer at the earliest moment the input board has asked for, and settles the board
 * when it fires.
 */
#include "board_timer.h"

#include "console_output.h"

BoardTimer::BoardTimer(net::io_context &io, InputBoard &board) : board_(board), timer_(io)
{
    board_.on_due([this](BoardClock::time_point due) { arm(due); });
    board_.on_notice([](const std::string &line) { say(line); });
}

BoardTimer::~BoardTimer()
{
    board_.on_due(nullptr);
    board_.on_notice(nullptr);
}

void BoardTimer::stop()
{
    stopped_ = true;
    board_.on_due(nullptr);
    board_.on_notice(nullptr);
    timer_.cancel();
    // Comes after the callbacks are unhooked, so nothing flushed can arm the timer again.
    board_.flush();
}

void BoardTimer::arm(BoardClock::time_point due)
{
    // With a wake set for 10 ms, a request for 15 ms is dropped and one for 5 ms moves the timer.
    if (stopped_ || (armed_ && armed_for_ <= due)) return;
    armed_ = true;
    armed_for_ = due;
    timer_.expires_at(due);
    timer_.async_wait([this](beast::error_code error) {
        if (error) return;  // re-armed earlier, or stopped
        armed_ = false;
        board_.settle();
    });
}
