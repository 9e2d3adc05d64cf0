#include "one_shot_queue.h"

#include <algorithm>

#include "block_access.h"

void OneShotQueue::add(unsigned owner, BoardClock::time_point now)
{
    if (owed() == 0) progress_at_ = now;
    if (!runs_.empty() && runs_.back().owner == owner) {
        ++runs_.back().count;
    } else {
        runs_.push_back(Run{owner, 1});
    }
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
        runs_.clear();
        return withdrawn;
    }
    // post_one_shot refuses while an event is pending, the panel's own or
    // another feeder's: the next look tries again.
    if (!posted_ && waiting_ > 0 && post_one_shot(byte_)) {
        posted_ = true;
        posted_owner_ = runs_.front().owner;
        progress_at_ = now;
        --waiting_;
        if (--runs_.front().count == 0) runs_.pop_front();
    }
    next_look_ = now + ONE_SHOT_LOOK_INTERVAL;
    return 0;
}

unsigned OneShotQueue::withdraw(unsigned owner)
{
    unsigned withdrawn = 0;
    for (const Run &run : runs_) {
        if (run.owner == owner) withdrawn += run.count;
    }
    std::erase_if(runs_, [owner](const Run &run) { return run.owner == owner; });
    waiting_ -= withdrawn;
    if (posted_ && posted_owner_ == owner) {
        // Taken in one step: either the game took it first and counted it,
        // or it is withdrawn now and never seen.
        if (take_one_shot(byte_)) ++withdrawn;
        posted_ = false;
    }
    return withdrawn;
}

std::optional<BoardClock::time_point> OneShotQueue::next_due() const
{
    if (owed() == 0) return std::nullopt;
    return next_look_;
}
