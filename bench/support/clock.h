// The benchmarks' one clock: the performance counter, read as nanoseconds.
#pragma once

#include <windows.h>

#include <cstdint>

inline int64_t counter_now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

inline double ns_per_counter_tick()
{
    static const double ns_per_tick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    return ns_per_tick;
}

inline double counter_to_ns(int64_t ticks)
{
    return static_cast<double>(ticks) * ns_per_counter_tick();
}

inline int64_t ns_to_counter(double ns)
{
    return static_cast<int64_t>(ns / ns_per_counter_tick());
}

// Process CPU time (user plus kernel) so far, in nanoseconds.
inline double process_cpu_ns()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto to_100ns = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return static_cast<double>(to_100ns(kernel) + to_100ns(user)) * 100.0;
}
