/*
 * Judges each state by its travel time first and its number second, so even a state found not
 * newer can set the quickest time; both methods share the time of the last state taken.
 */
#include "newest_state_gate.h"

namespace channel {

NewestStateGate::Verdict NewestStateGate::take(uint32_t sequence, uint32_t page_ms, bool holds_anything, Instant now)
{
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    int64_t way_us = duration_cast<microseconds>(now).count() - int64_t{page_ms} * 1000;
    if (quickest_us_) {
        // The elapsed microseconds over 1000 give the allowed drift: 2 s after the quickest it is
        // 2000 us.
        int64_t allowed_us = *quickest_us_ + duration_cast<microseconds>(now - quickest_at_).count() / 1000;
        if (way_us > allowed_us + duration_cast<microseconds>(STALE_MS).count()) return Verdict::stale;
        if (way_us < allowed_us) quickest_us_.reset();
    }
    if (!quickest_us_) {
        quickest_us_ = way_us;
        quickest_at_ = now;
    }
    // After 0xFFFFFFFF, sequence 0 gives a difference of 1 and is taken.
    if (last_taken_ && static_cast<int32_t>(sequence - *last_taken_) <= 0) return Verdict::not_newer;
    last_taken_ = sequence;
    last_state_at_ = now;
    holding_ = holds_anything;
    return Verdict::taken;
}

bool NewestStateGate::stalled(Instant now)
{
    if (!holding_ || now - last_state_at_ < STALL_MS) return false;
    holding_ = false;
    return true;
}

}  // namespace channel
