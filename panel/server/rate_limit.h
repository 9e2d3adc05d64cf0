// A token bucket: up to `burst` messages at once, `per_second` on average.
#pragma once

#include <algorithm>
#include <chrono>

class RateLimit {
public:
    using clock = std::chrono::steady_clock;

    RateLimit(double per_second, double burst) : per_second_(per_second), burst_(burst), tokens_(burst) {}

    // Takes one token; false when the bucket is empty.
    bool take(clock::time_point now)
    {
        if (started_) {
            double seconds = std::chrono::duration<double>(now - last_).count();
            tokens_ = std::min(burst_, tokens_ + seconds * per_second_);
        }
        started_ = true;
        last_ = now;
        if (tokens_ < 1) {
            return false;
        }
        tokens_ -= 1;
        return true;
    }

private:
    double per_second_;
    double burst_;
    double tokens_;
    bool started_ = false;
    clock::time_point last_{};
};
