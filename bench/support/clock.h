// The benchmarks' view of the one clock (plugins/common/performance_clock.h):
// the performance counter, read as nanoseconds; and the process's CPU time.
#pragma once

#include <windows.h>

#include <cstdint>

#include "performance_clock.h"

inline int64_t counter_now()
{
    return performance_clock::now();
}

inline double ns_per_counter_tick()
{
    static const double ns_per_tick = 1e9 / static_cast<double>(performance_clock::ticks_per_second());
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
