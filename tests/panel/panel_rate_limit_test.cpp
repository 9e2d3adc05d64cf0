// The controllers' message limit: a flood is cut after its burst, while what
// a page held back in a silence and sends at once afterwards is not.
#include <gtest/gtest.h>

#include <chrono>

#include "panel_limits.h"
#include "rate_limit.h"

namespace {

using namespace std::chrono_literals;

// How many of `count` messages, `spacing` apart, the limit takes before its
// first refusal (all of them when it refuses none).
int taken_before_refusal(RateLimit &limit, BoardClock::time_point &now, int count, BoardClock::duration spacing)
{
    for (int i = 0; i < count; ++i) {
        if (!limit.take(now)) return i;
        now += spacing;
    }
    return count;
}

TEST(RateLimitTest, HeldBackFramesAreNoFloodButAFloodIsCut)
{
    struct Case {
        const char *what;
        BoardClock::duration silence;  // before the messages
        int count;
        BoardClock::duration spacing;
        int taken;
    } cases[] = {
        {"a flood at once after a short pause", 100ms, 2000, 1us, 500},
        {"a flood at twice the rate", 100ms, 5000, 500us, 1000},
        {"a page at 319 frames a second", 100ms, 3190, 3135us, 3190},
        // The unmodified page's ten-finger slide, held back by a stall.
        {"5 s held back, arriving together", 5s, 1700, 1us, 1700},
        {"8 s held back, arriving together", 8s, 2700, 1us, 2700},
        // A silence excuses what it could have held, not an endless flood.
        {"a flood after a silence", 2s, 20000, 1us, 2000 + 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RateLimit limit(MESSAGES_PER_SECOND, MESSAGE_BURST, HELD_BACK_AFTER);
        BoardClock::time_point now{};
        for (int beat = 0; beat < 8; ++beat, now += 250ms)
            ASSERT_TRUE(limit.take(now)) << "heartbeats";
        now += c.silence - 250ms;
        int taken = taken_before_refusal(limit, now, c.count, c.spacing);
        EXPECT_NEAR(c.taken, taken, 3);
    }
}

}  // namespace
