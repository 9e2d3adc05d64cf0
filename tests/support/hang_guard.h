// For tests whose fault is a hang: waiting ends the program with a message
// instead of waiting for the test runner's time-out.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

inline void wait_or_end_program(const std::atomic<bool> &condition, const char *what)
{
    using namespace std::chrono_literals;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "hung: %s\n", what);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 1);
        }
        std::this_thread::sleep_for(1ms);
    }
}
