/*
 * Runs a one-shot timer that sets itself again after each tick while controllers are joined.
 */
#include "room_tick.h"

#include "panel_limits.h"

RoomTick::RoomTick(net::io_context &io, const shared_block &block, ControllerRoom &room, InputBoard &board)
    : room_(room), board_(board), leds_(block), timer_(io)
{
}

void RoomTick::welcome(ControllerSession &controller)
{
    leds_.welcome(controller);
    // While a wait is pending, a second controller must not set the timer again: that would cancel
    // the wait, and its handler would clear ticking_.
    if (!ticking_ && !stopped_) {
        ticking_ = true;
        schedule();
    }
}

void RoomTick::stop()
{
    stopped_ = true;
    timer_.cancel();
}

void RoomTick::schedule()
{
    using duration = std::chrono::steady_clock::duration;
    // The pace is chosen anew before each wait, so the first LED change after a quiet spell can
    // wait about 100 ms.
    bool quiet = leds_.standing_still(std::chrono::steady_clock::now());
    timer_.expires_after(quiet ? std::chrono::duration_cast<duration>(QUIET_TICK_INTERVAL)
                               : std::chrono::duration_cast<duration>(TICK_INTERVAL));
    timer_.async_wait([this](beast::error_code error) {
        if (error || stopped_) {
            ticking_ = false;
            return;
        }
        tick();
        if (room_.count() == 0) {
            ticking_ = false;  // nothing to push and nothing to watch: idle for free
            return;
        }
        schedule();
    });
}

void RoomTick::tick()
{
    auto now = std::chrono::steady_clock::now();
    room_.check_heartbeats(now);
    room_.check_readers(now);
    board_.restore_lost_levels();
    leds_.push_changes(room_, now);
}
