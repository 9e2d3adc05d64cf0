#include "stop_signal.h"

#include <windows.h>

#include "win32_handles.h"

namespace {

// Set once a stop was asked for; manual reset, so every later wait sees it.
win32::unique_handle stop_requested;

BOOL WINAPI on_console_control(DWORD)
{
    SetEvent(stop_requested.get());
    return TRUE;
}

// Whoever wants the piped characters; empty when they are dropped.
std::function<void(char)> piped_input_listener;

// Reads the piped input until it ends, handing on what it brings.
DWORD WINAPI watch_input_pipe(void *input)
{
    char buffer[256];
    DWORD count = 0;
    while (ReadFile(static_cast<HANDLE>(input), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        if (piped_input_listener) {
            for (DWORD i = 0; i < count; ++i)
                piped_input_listener(buffer[i]);
        }
    }
    SetEvent(stop_requested.get());
    return 0;
}

}  // namespace

StopSignal::StopSignal(long seconds, std::function<void(char)> piped_input)
    : deadline_ms_(seconds > 0 ? GetTickCount64() + static_cast<uint64_t>(seconds) * 1000 : 0)
{
    stop_requested.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    SetConsoleCtrlHandler(on_console_control, TRUE);
    // A console or /dev/null as input is left alone: only a pipe tells us to stop.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_PIPE) {
        // Set before the watcher starts, and never again: it reads it unlocked.
        piped_input_listener = std::move(piped_input);
        reads_pipe_ = true;
        // The watcher runs on by itself; its handle is not needed.
        win32::unique_handle watcher(CreateThread(nullptr, 0, watch_input_pipe, input, 0, nullptr));
    }
}

bool StopSignal::wait(std::chrono::milliseconds interval) const
{
    DWORD timeout = static_cast<DWORD>(interval.count());
    if (deadline_ms_ != 0) {
        uint64_t now = GetTickCount64();
        if (now >= deadline_ms_) {
            return true;
        }
        if (deadline_ms_ - now < timeout) {
            timeout = static_cast<DWORD>(deadline_ms_ - now);
        }
    }
    return WaitForSingleObject(stop_requested.get(), timeout) == WAIT_OBJECT_0 ||
           (deadline_ms_ != 0 && GetTickCount64() >= deadline_ms_);
}
