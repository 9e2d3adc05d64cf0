/*
 * Keeps the newest frame latencies in a ring and turns them, and the counters, into text for the
 * console.
 */
#include "panel_stats.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "percentile.h"

void PanelStats::add_frame_latency(int64_t ticks)
{
    // The running count modulo KEPT picks the slot, so the 65,537th sample (count 65,536) lands in
    // slot 0 over the oldest one.
    latencies_[latency_count_ % KEPT] = ticks;
    ++latency_count_;
}

std::string PanelStats::latency_summary() const
{
    // Until the ring has wrapped, only its first latency_count_ slots hold samples; the rest are
    // zeros that would pull the median down.
    size_t count = static_cast<size_t>(std::min<unsigned long long>(latency_count_, KEPT));
    if (count == 0) {
        return "frame in to block written: no touch frames";
    }
    std::vector<int64_t> sorted(latencies_.begin(), latencies_.begin() + count);
    std::sort(sorted.begin(), sorted.end());
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Ticks become microseconds through the counter's ticks per second: at 10,000,000 a second, 50
    // ticks are 5 us. Converting to double before multiplying avoids an integer overflow.
    auto us = [&](int64_t ticks) { return static_cast<double>(ticks) * 1e6 / static_cast<double>(frequency.QuadPart); };
    char text[200];
    std::snprintf(text, sizeof text,
                  "frame in to block written: median %.1f us, p99 %.1f us, max %.1f us over %zu touch frames",
                  us(nearest_rank(sorted, 0.5)), us(nearest_rank(sorted, 0.99)), us(sorted.back()), count);
    return text;
}

std::string PanelStats::summary() const
{
    return std::to_string(frames) + " frames (" + std::to_string(repeated_states) + " repeated states, " +
           std::to_string(unknown_frames) + " of unknown type ignored), " + std::to_string(silences) +
           " silences released, " +
           std::to_string(refused_requests) + " requests refused, connections closed: " +
           std::to_string(closed_malformed) + " for malformed frames, " + std::to_string(closed_flooding) +
           " for flooding, " + std::to_string(closed_silent) + " for silence, " +
           std::to_string(closed_not_reading) + " for not reading, " + std::to_string(turned_away) +
           " turned away as in use";
}
