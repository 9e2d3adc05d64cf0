// The most recent latencies of one kind, in performance-counter ticks, and
// the one line that sums them up: the panel's frame and key timings. Not
// thread-safe: one thread adds, or the owner locks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "percentile.h"
#include "performance_clock.h"

class LatencyRing {
public:
    explicit LatencyRing(size_t kept) : ticks_(kept) {}

    void add(int64_t ticks) { ticks_[static_cast<size_t>(count_++ % ticks_.size())] = ticks; }
    size_t kept_count() const { return static_cast<size_t>(std::min<unsigned long long>(count_, ticks_.size())); }

    // "WHAT: median M us, p99 P us, max X us over N NOUN", or
    // "WHAT: no NOUN" before the first; the benchmarks read this line.
    std::string summary(const char *what, const char *noun) const
    {
        size_t count = kept_count();
        if (count == 0) return std::string(what) + ": no " + noun;
        std::vector<int64_t> sorted(ticks_.begin(), ticks_.begin() + static_cast<std::ptrdiff_t>(count));
        std::sort(sorted.begin(), sorted.end());
        auto us = [](int64_t ticks) { return performance_clock::to_us(ticks); };
        char text[200];
        std::snprintf(text, sizeof text, "%s: median %.1f us, p99 %.1f us, max %.1f us over %zu %s", what,
                      us(nearest_rank(sorted, 0.5)), us(nearest_rank(sorted, 0.99)), us(sorted.back()), count, noun);
        return text;
    }

private:
    std::vector<int64_t> ticks_;
    unsigned long long count_ = 0;
};
