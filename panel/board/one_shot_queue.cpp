#include "one_shot_queue.h"

#include "block_access.h"

void OneShotQueue::add(BoardClock::time_point now)
{
    if (owed() == 0) progress_at_ = now;
    ++waiting_;
    advance(now);
}

unsigned OneShotQueue::advance(BoardClock::time_point now)
{
    if (posted_ && load_block_byte(byte_) == 0) {
        posted_ = false;
        progress_at_ = now;
    }
    if (owed() > 0 && now - progress_at_ >= ONE_SHOT_WITHDRAW_AFTER) {
        // Only the panel's own event is taken back; one another feeder
        // posted is that feeder's to withdraw.
        if (posted_) store_block_byte(byte_, 0);
        unsigned withdrawn = owed();
        posted_ = false;
        waiting_ = 0;
        return withdrawn;
    }
    // post_one_shot refuses while an event is pending, the panel's own or
    // another feeder's: the next look tries again.
    if (!posted_ && waiting_ > 0 && post_one_shot(byte_)) {
        posted_ = true;
        progress_at_ = now;
        --waiting_;
    }
    next_look_ = now + ONE_SHOT_LOOK_INTERVAL;
    return 0;
}

std::optional<BoardClock::time_point> OneShotQueue::next_due() const
{
    if (owed() == 0) return std::nullopt;
    return next_look_;
}
