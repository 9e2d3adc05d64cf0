/* The one clock: the performance counter, in its own ticks, for latencies;
 * and on the host side the same counter as a chrono clock, BoardClock.
 * Inline and runtime-free, for the DLLs and the host-side programs alike. */
#ifndef KESTROVA_PERFORMANCE_CLOCK_H
#define KESTROVA_PERFORMANCE_CLOCK_H

#include <stdint.h>
#include <windows.h>

namespace performance_clock {

inline int64_t now()
{
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return ticks.QuadPart;
}

/* Fixed at boot; the call is cheap, so it is not cached. */
inline int64_t ticks_per_second()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

inline double to_us(int64_t ticks)
{
    return static_cast<double>(ticks) * 1e6 / static_cast<double>(ticks_per_second());
}

inline int64_t from_ms(int64_t ms)
{
    return ms * ticks_per_second() / 1000;
}

/* Busy-waits about ns nanoseconds: for waits far shorter than a Sleep. */
inline void spin_for_ns(int64_t ns)
{
    const int64_t start = now();
    const int64_t ticks = ns * ticks_per_second() / 1000000000;
    while (now() - start < ticks) {
    }
}

} /* namespace performance_clock */

/* The host side's clock for pacing, timers and time-outs: the performance
 * counter itself, steady and finer than a microsecond, so that a pause, a
 * deadline and a latency stamp are read from one counter. The DLLs, built
 * without the C++ runtime, leave it out. */
#ifdef KESTROVA_HOST_SIDE
#include <chrono>

struct BoardClock {
    using rep = int64_t;
    using period = std::nano;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<BoardClock>;
    static constexpr bool is_steady = true;

    static time_point now()
    {
        int64_t ticks = performance_clock::now(), per_second = performance_clock::ticks_per_second();
        /* Whole seconds and the rest apart, so that the product cannot overflow. */
        return time_point(duration((ticks / per_second) * 1000000000 + (ticks % per_second) * 1000000000 / per_second));
    }
};
#endif

#endif
