// Catches, in this process, the exception through which OutputDebugStringA
// offers each message to a debugger, and keeps every message whole, however
// long (a debug-output viewer sees at most about 4 KB of one). Messages are
// kept in the order in which they were sent.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DebugStringCapture {
public:
    DebugStringCapture() : handler_(AddVectoredExceptionHandler(1, &DebugStringCapture::on_exception)) {}
    ~DebugStringCapture() { RemoveVectoredExceptionHandler(handler_); }
    DebugStringCapture(const DebugStringCapture &) = delete;
    DebugStringCapture &operator=(const DebugStringCapture &) = delete;

    // The messages caught so far, which are then forgotten.
    static std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return std::exchange(messages(), {});
    }

private:
    static LONG CALLBACK on_exception(EXCEPTION_POINTERS *info)
    {
        const EXCEPTION_RECORD *record = info->ExceptionRecord;
        if (record->ExceptionCode != DBG_PRINTEXCEPTION_C) return EXCEPTION_CONTINUE_SEARCH;
        const char *text = reinterpret_cast<const char *>(record->ExceptionInformation[1]);
        std::lock_guard<std::mutex> lock(mutex());
        messages().emplace_back(text, record->ExceptionInformation[0] - 1);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    PVOID handler_;
};
