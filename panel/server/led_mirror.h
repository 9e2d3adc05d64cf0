// The game's slider LEDs as the pages see them: read from the block, handed
// to a page that joins as they stand, and to every page when they change.
#pragma once

#include <array>
#include <chrono>

#include "controller_room.h"
#include "performance_clock.h"
#include "shared_block.h"

class LedMirror {
public:
    explicit LedMirror(const shared_block &block) : block_(block) {}

    // The LEDs as they stand, to a page that joins.
    void welcome(ControllerSession &controller);
    // Sends the LEDs to every page if they changed since the last look.
    void push_changes(ControllerRoom &room, BoardClock::time_point now);
    // The LEDs have stood still a while (menus, attract screens).
    bool standing_still(BoardClock::time_point now) const;

private:
    std::array<uint8_t, LED_BYTES> block_leds() const;

    const shared_block &block_;
    std::array<uint8_t, LED_BYTES> last_leds_{};
    BoardClock::time_point last_change_{};
};
