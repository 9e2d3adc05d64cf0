#include "debug_message_queue.h"

#include <algorithm>
#include <utility>

DebugMessageQueue::DebugMessageQueue(size_t capacity) : capacity_(std::max<size_t>(capacity, 1))
{
}

void DebugMessageQueue::push(DebugMessage message)
{
    if (messages_.size() == capacity_) {
        messages_.pop_front();
        ++dropped_;
    }
    messages_.push_back(std::move(message));
}

bool DebugMessageQueue::pop(DebugMessage &message)
{
    if (messages_.empty()) return false;
    message = std::move(messages_.front());
    messages_.pop_front();
    return true;
}

std::vector<DebugMessage> DebugMessageQueue::take_if(const std::function<bool(const DebugMessage &)> &wanted)
{
    std::vector<DebugMessage> taken;
    std::deque<DebugMessage> kept;
    for (DebugMessage &message : messages_) {
        (wanted(message) ? taken.emplace_back(std::move(message)) : kept.emplace_back(std::move(message)));
    }
    messages_ = std::move(kept);
    return taken;
}

bool DebugMessageQueue::any_of(const std::function<bool(const DebugMessage &)> &wanted) const
{
    return std::any_of(messages_.begin(), messages_.end(), wanted);
}
