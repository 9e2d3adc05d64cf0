// Listens on the Windows debugger output as a debug-output viewer does, and
// collects every message of the session with the process id its writer gives.
// Only one listener can exist in a session at a time. It keeps the newest
// messages not yet taken, MESSAGES_KEPT unless told; older ones are dropped
// and counted.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug_message_queue.h"
#include "win32_handles.h"

class DebugOutputListener {
public:
    static constexpr size_t MESSAGES_KEPT = 8192;

    // Throws std::runtime_error when another viewer already listens, or when
    // another program holds one of the viewer's names for another kind of
    // object; a listener that could not start leaves nothing behind.
    explicit DebugOutputListener(size_t messages_kept = MESSAGES_KEPT);
    ~DebugOutputListener();
    DebugOutputListener(const DebugOutputListener &) = delete;
    DebugOutputListener &operator=(const DebugOutputListener &) = delete;

    // Waits until every message sent before this call has been received;
    // false when that takes longer than `limit`.
    bool flush(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The messages received so far, which are then forgotten.
    std::vector<DebugMessage> take();

    // The texts received so far from this process, which are then forgotten
    // (messages of other processes stay).
    std::vector<std::string> take_own();

    // Waits for the next message, up to `limit`; false when none came.
    bool wait_for_message(DebugMessage &message, std::chrono::milliseconds limit);

    // Messages dropped so far because too many waited to be taken.
    size_t dropped();

private:
    void run();

    win32::unique_handle buffer_ready_;
    win32::unique_handle data_ready_;
    win32::unique_handle buffer_mapping_;
    win32::unique_mapview_ptr<const char> buffer_;
    win32::unique_handle stop_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    DebugMessageQueue messages_;
    std::thread thread_;
};
