#include "debug_output_listener.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace {

constexpr DWORD BUFFER_SIZE = DEBUG_BUFFER_BYTES;

// Windows gives ERROR_INVALID_HANDLE when a name is taken by another kind of object.
std::string name_taken(const char *name, const char *kind)
{
    return std::string("cannot listen for debugger output: another program holds the name ") + name +
           " for an object that is no " + kind + "; end that program and start again";
}

win32::unique_handle create_event(const char *name)
{
    // Auto-reset and unsignalled at first, so one signal lets one wait through.
    win32::unique_handle event(CreateEventA(nullptr, FALSE, FALSE, name));
    DWORD error = GetLastError();
    // An existing event is opened and gives a valid handle too, so only the error code tells that
    // someone else created it.
    if (event && error == ERROR_ALREADY_EXISTS) {
        throw std::runtime_error("another debug-output viewer is running");
    }
    if (!event && error == ERROR_INVALID_HANDLE) {
        throw std::runtime_error(name_taken(name, "event"));
    }
    if (!event) {
        throw std::runtime_error(std::string("cannot create ") + name + ": error " + std::to_string(error));
    }
    return event;
}

}  // namespace

DebugOutputListener::DebugOutputListener(size_t messages_kept)
    : buffer_ready_(create_event("DBWIN_BUFFER_READY")), data_ready_(create_event("DBWIN_DATA_READY")),
      messages_(messages_kept)
{
    buffer_mapping_.reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, BUFFER_SIZE, "DBWIN_BUFFER"));
    DWORD error = GetLastError();
    if (!buffer_mapping_) {
        throw std::runtime_error(error == ERROR_INVALID_HANDLE
                                     ? name_taken("DBWIN_BUFFER", "shared memory")
                                     : "cannot create DBWIN_BUFFER: error " + std::to_string(error));
    }
    buffer_ = win32::map_view<const char>(buffer_mapping_.get(), FILE_MAP_READ, BUFFER_SIZE);
    if (!buffer_) {
        throw std::runtime_error("cannot map DBWIN_BUFFER: error " + std::to_string(GetLastError()));
    }
    stop_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!stop_) {
        throw std::runtime_error("cannot create the listener's stop event: error " + std::to_string(GetLastError()));
    }
    thread_ = std::thread([this] { run(); });
}

DebugOutputListener::~DebugOutputListener()
{
    // The thread must have ended before the members it uses are destroyed; destroying a joinable
    // std::thread would also end the program.
    SetEvent(stop_.get());
    thread_.join();
}

void DebugOutputListener::run()
{
    HANDLE waits[] = {data_ready_.get(), stop_.get()};
    for (;;) {
        SetEvent(buffer_ready_.get());
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            return;
        }
        DebugMessage message = read_debug_buffer(std::span<const char, DEBUG_BUFFER_BYTES>(buffer_.get(), BUFFER_SIZE));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push(std::move(message));
        }
        arrived_.notify_all();
    }
}

bool DebugOutputListener::flush(std::chrono::milliseconds limit)
{
    static std::atomic<unsigned> counter{0};
    std::string marker =
        "debug-output-listener flush " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(counter++);
    OutputDebugStringA(marker.c_str());

    std::unique_lock<std::mutex> lock(mutex_);
    auto is_marker = [&](const DebugMessage &m) { return m.text == marker; };
    bool arrived = arrived_.wait_for(lock, limit, [&] { return messages_.any_of(is_marker); });
    messages_.take_if(is_marker);
    return arrived;
}

std::vector<DebugMessage> DebugOutputListener::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.take_if([](const DebugMessage &) { return true; });
}

std::vector<std::string> DebugOutputListener::take_own()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> own;
    for (DebugMessage &message :
         messages_.take_if([](const DebugMessage &m) { return m.process_id == GetCurrentProcessId(); })) {
        own.push_back(std::move(message.text));
    }
    return own;
}

bool DebugOutputListener::wait_for_message(DebugMessage &message, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [&] { return !messages_.empty(); })) {
        return false;
    }
    return messages_.pop(message);
}

size_t DebugOutputListener::dropped()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.dropped();
}
