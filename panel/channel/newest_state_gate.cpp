/*
 * Accepts states in serial-number order and reports a stalled hold once.
 */
#include "newest_state_gate.h"

namespace channel {

bool NewestStateGate::take(uint32_t sequence, bool holds_anything, Clock::time_point now)
{
    // The signed difference survives the wrap: 2 after 4294967295 gives 3 and is taken, 5 after 5
    // gives 0 and is refused.
    if (last_taken_ && static_cast<int32_t>(sequence - *last_taken_) <= 0) return false;
    last_taken_ = sequence;
    last_state_at_ = now;
    holding_ = holds_anything;
    return true;
}

bool NewestStateGate::stalled(Clock::time_point now)
{
    if (!holding_ || now - last_state_at_ < STALL_MS) return false;
    holding_ = false;
    return true;
}

}  // namespace channel
