// The timer that pushes changed LEDs to the pages, about 60 times a second,
// and writes again the levels a plug-in's start cleared. It runs only while
// a controller is joined and the LEDs change or something is held; LEDs
// that stand still are looked at when a page's frame comes instead (its
// heartbeat wakes the panel four times a second anyway), so an idle panel
// has no timer of its own running.
#pragma once

#include "controller_room.h"
#include "input_board.h"
#include "led_mirror.h"
#include "net_types.h"

class RoomTick {
public:
    RoomTick(net::io_context &io, const shared_block &block, ControllerRoom &room, InputBoard &board);

    // A new page gets the LEDs as they stand; the tick starts if they change
    // or something is held.
    void welcome(ControllerSession &controller);
    // A page's frame came: the tick starts again if the LEDs changed or
    // something is held.
    void look();
    void stop();

private:
    void start();
    void schedule();
    void tick();
    bool worth_ticking(BoardClock::time_point now) const;

    ControllerRoom &room_;
    InputBoard &board_;
    LedMirror leds_;
    net::basic_waitable_timer<BoardClock> timer_;
    bool ticking_ = false;
    bool stopped_ = false;
};
