/*
 * Converts frame latencies to counter ticks for the ring, and puts the counters into words.
 */
#include "panel_stats.h"

// Takes the span's count as nanoseconds. Multiplying before dividing keeps short spans from
// becoming 0: at 10,000,000 ticks a second, 1,000,000 ns gives 10,000 ticks.
void PanelStats::add_frame_latency(BoardClock::duration span)
{
    // The ring keeps the counter's own ticks, as the keyboard's timings do.
    frame_latencies_.add(span.count() * performance_clock::ticks_per_second() / 1000000000);
}

std::string PanelStats::latency_summary() const
{
    return frame_latencies_.summary("frame in to block written", "touch frames");
}

std::string PanelStats::summary() const
{
    // Nothing is reset here, so a second call gives running totals, not the change since the
    // first.
    return std::to_string(frames) + " frames (" + std::to_string(repeated_states) + " repeated states, " +
           std::to_string(collapsed_states) + " held-back states passed over, " + std::to_string(unknown_frames) +
           " of unknown type ignored), " + std::to_string(silences) + " silences released, " +
           std::to_string(refused_requests) +
           " requests refused, connections closed: " + std::to_string(closed_malformed) + " for malformed frames, " +
           std::to_string(closed_flooding) + " for flooding, " + std::to_string(closed_silent) + " for silence, " +
           std::to_string(closed_not_reading) + " for not reading, " + std::to_string(turned_away) +
           " turned away as in use";
}
