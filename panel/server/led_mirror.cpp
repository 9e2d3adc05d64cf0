#include "led_mirror.h"

#include "block_access.h"
#include "controller_session.h"
#include "panel_limits.h"

std::array<uint8_t, LED_BYTES> LedMirror::block_leds() const
{
    std::array<uint8_t, LED_BYTES> leds;
    load_block_bytes(block_.slider_leds, leds.data(), leds.size());
    return leds;
}

void LedMirror::welcome(ControllerSession &controller)
{
    last_leds_ = block_leds();
    controller.send_leds(last_leds_);
}

void LedMirror::push_changes(ControllerRoom &room, BoardClock::time_point now)
{
    std::array<uint8_t, LED_BYTES> leds = block_leds();
    if (leds == last_leds_) return;
    last_leds_ = leds;
    last_change_ = now;
    room.send_leds(leds);
}

bool LedMirror::standing_still(BoardClock::time_point now) const
{
    return now - last_change_ > QUIET_AFTER;
}
