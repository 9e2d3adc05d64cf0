// Which of the channel's states the panel takes, and when it lets go: only a
// state newer than the last one taken, so a late or repeated datagram
// changes nothing; never one that waited out a stall in the browser's send
// queue (it came far later after the page sent it than the page's states
// do), so a stall drops what was made during it instead of playing it late;
// and, while the controller holds anything, nothing new for STALL_MS means
// the network stalls: everything is released then, and the page's next
// state is taken again when it comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace channel {

// The page sends at least every 10 ms while anything is held, so ten
// intervals without a state is a stall, not a lost datagram.
constexpr std::chrono::milliseconds STALL_MS{100};
// A state this much later on its way than the quickest of the page's is stale.
constexpr std::chrono::milliseconds STALE_MS{50};

class NewestStateGate {
public:
    // A reading of the caller's steady clock, as the time since its epoch:
    // the gate only compares readings of one clock.
    using Instant = std::chrono::nanoseconds;
    enum class Verdict { taken, not_newer, stale };

    // Judges a state numbered `sequence` that the page sent at `page_ms` on
    // its own clock. Taken only when newer than the last taken (by
    // serial-number order, so the count may wrap) and not stale; a taken
    // state restarts the stall watch.
    Verdict take(uint32_t sequence, uint32_t page_ms, bool holds_anything, Instant now);
    // True once, when the controller holds something and no state came for
    // STALL_MS: the caller releases what it holds.
    bool stalled(Instant now);
    // Whether the last state taken held anything.
    bool holding() const { return holding_; }

private:
    std::optional<uint32_t> last_taken_;
    Instant last_state_at_{};
    bool holding_ = false;
    // The quickest way a state has come so far (the panel's clock less the
    // page's), and when; it is let rise by 1 ms a second, since two clocks
    // drift apart.
    std::optional<int64_t> quickest_us_;
    Instant quickest_at_{};
};

}  // namespace channel
