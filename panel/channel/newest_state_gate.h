// Which of the channel's states the panel takes, and when it lets go: only a
// state newer than the last one taken, so a late or repeated datagram
// changes nothing; and, while the controller holds anything, nothing new for
// STALL_MS means the network stalls: everything is released then, and the
// page's next state is taken again when it comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace channel {

// The page sends at least every 10 ms while anything is held, so ten
// intervals without a state is a stall, not a lost datagram.
constexpr std::chrono::milliseconds STALL_MS{100};

class NewestStateGate {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a state numbered `sequence` is newer than the last taken (by
    // serial-number order, so the count may wrap); a taken state restarts
    // the stall watch.
    bool take(uint32_t sequence, bool holds_anything, Clock::time_point now);
    // True once, when the controller holds something and no state came for
    // STALL_MS: the caller releases what it holds.
    bool stalled(Clock::time_point now);

private:
    std::optional<uint32_t> last_taken_;
    Clock::time_point last_state_at_{};
    bool holding_ = false;
};

}  // namespace channel
