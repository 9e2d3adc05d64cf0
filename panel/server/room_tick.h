// The timer that looks after the joined controllers, about 60 times a second
// while the LEDs change and 10 while they stand still: it closes controllers
// whose heartbeat stopped or that stopped reading, writes again the levels a
// plug-in's start cleared, and pushes changed LEDs. It runs only while a
// controller is joined, so an idle panel costs nothing.
#pragma once

#include "controller_room.h"
#include "input_board.h"
#include "led_mirror.h"
#include "net_types.h"

class RoomTick {
public:
    RoomTick(net::io_context &io, const shared_block &block, ControllerRoom &room, InputBoard &board);

    // A new page gets the LEDs as they stand; the tick starts if it was idle.
    void welcome(ControllerSession &controller);
    void stop();

private:
    void schedule();
    void tick();

    ControllerRoom &room_;
    InputBoard &board_;
    LedMirror leds_;
    net::steady_timer timer_;
    bool ticking_ = false;
    bool stopped_ = false;
};
