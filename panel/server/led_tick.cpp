/*
 * Runs a timer that rearms itself, started by a welcome and ended by an empty room, a timer error
 * or a stop. Each round checks heartbeats, restores lost levels and sends the LEDs if they differ
 * from the last copy; how long ago they last differed sets the next wait.
 */
#include "led_tick.h"

#include "block_access.h"
#include "controller_session.h"
#include "panel_limits.h"

LedTick::LedTick(net::io_context &io, const shared_block &block, ControllerRoom &room, InputBoard &board)
    : block_(block), room_(room), board_(board), timer_(io)
{
}

void LedTick::welcome(ControllerSession &controller)
{
    last_leds_ = block_leds();
    controller.send_leds(last_leds_);
    // Only one wait may be pending: a second schedule() would cancel the first, whose handler
    // would then clear ticking_ under the new one.
    if (!ticking_ && !stopped_) {
        ticking_ = true;
        schedule();
    }
}

void LedTick::stop()
{
    stopped_ = true;
    timer_.cancel();
}

std::array<uint8_t, LED_BYTES> LedTick::block_leds() const
{
    std::array<uint8_t, LED_BYTES> leds;
    load_block_bytes(block_.slider_leds, leds.data(), LED_BYTES);
    return leds;
}

void LedTick::schedule()
{
    using duration = std::chrono::steady_clock::duration;
    bool quiet = std::chrono::steady_clock::now() - last_led_change_ > QUIET_AFTER;
    timer_.expires_after(quiet ? std::chrono::duration_cast<duration>(QUIET_TICK_INTERVAL)
                               : std::chrono::duration_cast<duration>(TICK_INTERVAL));
    timer_.async_wait([this](beast::error_code error) {
        // A cancel cannot recall a handler already queued without an error, so stopped_ is checked
        // as well.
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

void LedTick::tick()
{
    auto now = std::chrono::steady_clock::now();
    room_.check_heartbeats(now);
    board_.restore_lost_levels();
    std::array<uint8_t, LED_BYTES> leds = block_leds();
    if (leds != last_leds_) {
        last_leds_ = leds;
        last_led_change_ = now;
        room_.send_leds(leds);
    }
}
