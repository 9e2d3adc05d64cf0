// Counts a plug-in's requests to keep the display on, caught through its own
// import of SetThreadExecutionState, so the real state of the test thread is
// left alone. One counter at a time: the counts are the program's.
#pragma once

#include <windows.h>

#include <atomic>

#include "iat_patch.h"

struct DisplayRequestCounter {
    static inline std::atomic<int> calls{0};
    static inline std::atomic<EXECUTION_STATE> last_flags{0};
    static inline std::atomic<DWORD> last_thread{0};

    static EXECUTION_STATE WINAPI counting_set_thread_execution_state(EXECUTION_STATE flags)
    {
        calls++;
        last_flags = flags;
        last_thread = GetCurrentThreadId();
        return ES_CONTINUOUS;
    }

    explicit DisplayRequestCounter(HMODULE module)
        : patch(module, "kernel32.dll", "SetThreadExecutionState",
                reinterpret_cast<void *>(counting_set_thread_execution_state))
    {
        calls = 0;
        last_flags = 0;
        last_thread = 0;
    }

    ImportPatch patch;
};
