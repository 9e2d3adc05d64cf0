// What the panel counts while it runs, printed when it stops: frames taken
// and refused, and how long a frame takes from its arrival to the block.
#pragma once

#include <cstdint>
#include <string>

#include "latency_ring.h"
#include "performance_clock.h"

struct PanelStats {
    unsigned long long frames = 0;              // from pages, of every kind
    unsigned long long unknown_frames = 0;      // of a type this panel does not know: ignored
    unsigned long long repeated_states = 0;     // state frames the same as the last: nothing written
    unsigned long long collapsed_states = 0;    // held back in a stall and passed over for a newer one
    unsigned long long silences = 0;            // controllers released for missing heartbeats, kept connected
    unsigned long long refused_requests = 0;    // wrong or missing code, foreign host or origin: 403
    unsigned long long closed_malformed = 0;    // connections closed for a frame that breaks the format
    unsigned long long closed_flooding = 0;     // ... for sending too many messages
    unsigned long long closed_silent = 0;       // ... for missing heartbeats
    unsigned long long turned_away = 0;         // controllers beyond --controllers
    unsigned long long closed_not_reading = 0;  // ... for taking nothing sent to them

    // Frame in to block written, for the most recent frames that changed
    // the touch state.
    void add_frame_latency(BoardClock::duration span);
    std::string latency_summary() const;
    std::string summary() const;

private:
    LatencyRing frame_latencies_{1 << 16};
};
