// The messages received and not yet taken, oldest first, up to a limit: a
// writer that sends faster than the reader takes loses its oldest messages,
// which are counted, and never grows the reader's memory without end.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

#include "debug_message.h"

class DebugMessageQueue {
public:
    // Room for at least one message.
    explicit DebugMessageQueue(size_t capacity);

    // Adds the message; when full, first drops the oldest and counts it.
    void push(DebugMessage message);
    // Takes the oldest message; false when there is none.
    bool pop(DebugMessage &message);
    // Takes every message `wanted` picks, oldest first; the others stay in order.
    std::vector<DebugMessage> take_if(const std::function<bool(const DebugMessage &)> &wanted);
    bool any_of(const std::function<bool(const DebugMessage &)> &wanted) const;

    bool empty() const { return messages_.empty(); }
    size_t size() const { return messages_.size(); }
    // Messages dropped so far because the queue was full.
    size_t dropped() const { return dropped_; }

private:
    size_t capacity_;
    std::deque<DebugMessage> messages_;
    size_t dropped_ = 0;
};
