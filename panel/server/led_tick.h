// The tick that serves the joined controllers: about 60 times a second it
// pushes the game's LEDs when they changed, drops controllers whose
// heartbeat stopped and writes again the levels a plug-in's start cleared.
// It runs only while a controller is joined.
#pragma once

#include <array>
#include <chrono>

#include "controller_room.h"
#include "input_board.h"
#include "net_types.h"

class LedTick {
public:
    LedTick(net::io_context &io, const shared_block &block, ControllerRoom &room, InputBoard &board);

    // A new page gets the LEDs as they stand, then every change.
    void welcome(ControllerSession &controller);
    void stop();

private:
    void schedule();
    void tick();
    std::array<uint8_t, LED_BYTES> block_leds() const;

    const shared_block &block_;
    ControllerRoom &room_;
    InputBoard &board_;
    net::steady_timer timer_;
    bool ticking_ = false;
    bool stopped_ = false;
    std::array<uint8_t, LED_BYTES> last_leds_{};
    std::chrono::steady_clock::time_point last_led_change_{};
};
