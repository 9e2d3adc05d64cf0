/* The periodic 1 ms timer that paces the slider thread and the panel's
 * keyboard sampler, with its fallbacks. Inline and runtime-free, so the DLLs
 * and the host-side programs share it.
 *
 * A timer set again after every wake adds the wake-up's delay to each period;
 * a periodic one keeps the average period exact. Under Wine, Sleep(1) yields
 * the CPU first, which with every core busy costs a whole scheduler tick,
 * while a periodic timer keeps its pace. */
#ifndef KESTROVA_PERIODIC_TIMER_H
#define KESTROVA_PERIODIC_TIMER_H

#include <windows.h>

#include "handle_owners.h"

/* Windows 10 1803 and later; older systems refuse the flag, and MinGW's
 * headers do not have it. */
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace periodic_timer {

/* An unset auto-reset waitable timer, high resolution where the system
 * offers it; empty if none can be had. */
inline win32::unique_handle make_fine_timer()
{
    win32::unique_handle timer(
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer) {
        timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    }
    return timer;
}

/* Sets `timer` to fire `period_ms` from now and every `period_ms` after. */
inline bool start_ticking(HANDLE timer, LONG period_ms)
{
    LARGE_INTEGER first_due;
    first_due.QuadPart = -10000LL * period_ms; /* relative, in 100 ns units */
    return SetWaitableTimer(timer, &first_due, period_ms, nullptr, nullptr, FALSE) != FALSE;
}

/* A timer that fires every millisecond from now on; empty if none can be
 * made or set. */
inline win32::unique_handle start_1ms_timer()
{
    win32::unique_handle timer = make_fine_timer();
    if (timer && !start_ticking(timer.get(), 1)) {
        timer.reset();
    }
    return timer;
}

/* Waits for the next tick of `timer`, or Sleep(1) without one. A timer that
 * fails to fire is waited for at most a second, and a failed wait sleeps, so
 * the caller neither stops nor spins. */
inline void wait_for_tick(HANDLE timer)
{
    if (timer == nullptr || WaitForSingleObject(timer, 1000) == WAIT_FAILED) {
        Sleep(1);
    }
}

} /* namespace periodic_timer */

#endif
