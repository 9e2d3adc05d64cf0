/*
 * A worker thread receives debugger output through a shared buffer and two named events, and
 * appends each message to a queue that callers empty through the waiting and taking methods. The
 * mutex guards the queue, and the condition variable wakes waiters after each append. The thread
 * starts last in construction and is joined first in destruction, because it uses the handles and
 * the view.
 */
#include "debug_output_listener.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

namespace {

constexpr DWORD BUFFER_SIZE = 4096;

HANDLE create_event(const char *name)
{
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name);
    // Creating an event whose name exists still succeeds and returns a handle, so the last error
    // has to be checked as well.
    if (event != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        throw std::runtime_error("another debug-output viewer is running");
    }
    if (event == nullptr) {
        throw std::runtime_error(std::string("cannot create ") + name);
    }
    return event;
}

}  // namespace

DebugOutputListener::DebugOutputListener()
    : buffer_ready_(create_event("DBWIN_BUFFER_READY")),
      data_ready_(create_event("DBWIN_DATA_READY")),
      buffer_mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BUFFER_SIZE,
                                         "DBWIN_BUFFER")),
      buffer_(nullptr),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    if (buffer_mapping_ == nullptr) {
        CloseHandle(buffer_ready_);
        CloseHandle(data_ready_);
        throw std::runtime_error("cannot create DBWIN_BUFFER");
    }
    buffer_ = static_cast<const char *>(MapViewOfFile(buffer_mapping_, FILE_MAP_READ, 0, 0, BUFFER_SIZE));
    thread_ = std::thread([this] { run(); });
}

DebugOutputListener::~DebugOutputListener()
{
    SetEvent(stop_);
    thread_.join();
    UnmapViewOfFile(buffer_);
    CloseHandle(buffer_mapping_);
    CloseHandle(data_ready_);
    CloseHandle(buffer_ready_);
    CloseHandle(stop_);
}

void DebugOutputListener::run()
{
    HANDLE waits[] = {data_ready_, stop_};
    for (;;) {
        // Tells senders that the buffer is free. The previous message has been copied out by now
        // and may be overwritten.
        SetEvent(buffer_ready_);
        // When both events are set the lower index wins, so a message already delivered is read
        // before the stop is obeyed.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            return;
        }
        DebugMessage message;
        message.process_id = *reinterpret_cast<const DWORD *>(buffer_);
        const char *text = buffer_ + sizeof(DWORD);
        // The sender's id takes 4 of the 4096 bytes, so the text is cut at 4092 even without a
        // terminator.
        message.text.assign(text, strnlen(text, BUFFER_SIZE - sizeof(DWORD)));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
        }
        arrived_.notify_all();
    }
}

// Sends a marker down the same path as other messages and waits for it to reach the queue, so
// messages this thread sent earlier have been queued when it returns true. The counter makes each
// call's marker distinct.
bool DebugOutputListener::flush(std::chrono::milliseconds limit)
{
    static std::atomic<unsigned> counter{0};
    std::string marker = "debug-output-listener flush " + std::to_string(GetCurrentProcessId()) + " " +
                         std::to_string(counter++);
    OutputDebugStringA(marker.c_str());

    std::unique_lock<std::mutex> lock(mutex_);
    auto is_marker = [&](const DebugMessage &m) { return m.text == marker; };
    bool arrived = arrived_.wait_for(lock, limit, [&] {
        return std::any_of(messages_.begin(), messages_.end(), is_marker);
    });
    messages_.erase(std::remove_if(messages_.begin(), messages_.end(), is_marker), messages_.end());
    return arrived;
}

std::vector<DebugMessage> DebugOutputListener::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(messages_, {});
}

std::vector<std::string> DebugOutputListener::take_own()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> own;
    std::vector<DebugMessage> others;
    // Messages of other processes go back into the queue in their old order.
    for (DebugMessage &message : messages_) {
        if (message.process_id == GetCurrentProcessId()) {
            own.push_back(std::move(message.text));
        } else {
            others.push_back(std::move(message));
        }
    }
    messages_ = std::move(others);
    return own;
}

bool DebugOutputListener::wait_for_message(DebugMessage &message, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a limit of 0 simply polls. On timeout the
    // caller's message is left unchanged.
    if (!arrived_.wait_for(lock, limit, [&] { return !messages_.empty(); })) {
        return false;
    }
    message = std::move(messages_.front());
    messages_.erase(messages_.begin());
    return true;
}
