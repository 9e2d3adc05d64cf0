#include "room_tick.h"

#include "panel_limits.h"

RoomTick::RoomTick(net::io_context &io, const shared_block &block, ControllerRoom &room, InputBoard &board)
    : room_(room), board_(board), leds_(block), timer_(io)
{
}

void RoomTick::welcome(ControllerSession &controller)
{
    leds_.welcome(controller);
    if (worth_ticking(BoardClock::now())) start();
}

void RoomTick::look()
{
    if (ticking_ || stopped_) return;
    BoardClock::time_point now = BoardClock::now();
    leds_.push_changes(room_, now);
    if (worth_ticking(now)) start();
}

void RoomTick::stop()
{
    stopped_ = true;
    timer_.cancel();
}

void RoomTick::start()
{
    if (ticking_ || stopped_) return;
    ticking_ = true;
    schedule();
}

bool RoomTick::worth_ticking(BoardClock::time_point now) const
{
    return room_.count() != 0 && (!leds_.standing_still(now) || board_.combined() != ControlLevels{});
}

void RoomTick::schedule()
{
    timer_.expires_after(TICK_INTERVAL);
    timer_.async_wait([this](beast::error_code error) {
        if (error || stopped_) {
            ticking_ = false;
            return;
        }
        tick();
        if (!worth_ticking(BoardClock::now())) {
            ticking_ = false;  // nothing to push and nothing to watch: idle for free
            return;
        }
        schedule();
    });
}

void RoomTick::tick()
{
    board_.restore_lost_levels();
    leds_.push_changes(room_, BoardClock::now());
}
