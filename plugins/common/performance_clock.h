/* The one clock for latencies: the performance counter, in its own ticks.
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

#endif
