// A token bucket: up to `burst` messages at once, `per_second` on average.
// A sender silent for `held_back_after` or longer may also send, at once,
// every message it could have sent in its silence at that rate: what a page
// held back during a stall (or while the panel itself was paused) arrives
// together afterwards, and is no flood. A flood after it still empties the
// bucket.
#pragma once

#include <algorithm>
#include <chrono>

#include "performance_clock.h"

class RateLimit {
public:
    RateLimit(double per_second, double burst, BoardClock::duration held_back_after)
        : per_second_(per_second), burst_(burst), held_back_after_(held_back_after), tokens_(burst)
    {
    }

    // Takes one token; false when the bucket is empty.
    bool take(BoardClock::time_point now)
    {
        if (started_) {
            BoardClock::duration silence = now - last_;
            double seconds = std::chrono::duration<double>(silence).count();
            tokens_ = std::min(burst_, tokens_ + seconds * per_second_);
            if (silence >= held_back_after_) held_back_ = seconds * per_second_;
        }
        started_ = true;
        last_ = now;
        if (held_back_ >= 1) {
            held_back_ -= 1;
            return true;
        }
        if (tokens_ < 1) {
            return false;
        }
        tokens_ -= 1;
        return true;
    }

private:
    double per_second_;
    double burst_;
    BoardClock::duration held_back_after_;
    double tokens_;
    double held_back_ = 0;  // messages the last silence excuses
    bool started_ = false;
    BoardClock::time_point last_{};
};
