/* The system timer's resolution, raised to 1 ms while a thread paces itself
 * by the millisecond: the slider thread, the panel's keyboard sampler and the
 * benchmarks' floor. At the default resolution (15.6 ms on current Windows)
 * Sleep(1) lasts a whole timer tick, and a waitable timer that is not of
 * high resolution ticks no finer. The setting is the process's, and the
 * system counts the requests, so each raise that the system took is lowered
 * exactly once. Inline and runtime-free, for the DLLs and the host-side
 * programs alike; the caller links winmm. */
#ifndef KESTROVA_TIMER_RESOLUTION_H
#define KESTROVA_TIMER_RESOLUTION_H

#include <windows.h>
#include <mmsystem.h>

namespace timer_resolution {

/* Asks for 1 ms; true when the system took the request, which then owes one
 * lower_from_1ms(). */
inline bool raise_to_1ms()
{
    return timeBeginPeriod(1) == TIMERR_NOERROR;
}

inline void lower_from_1ms()
{
    timeEndPeriod(1);
}

/* 1 ms for as long as it lives, for code that raises and lowers in one
 * scope; a plug-in that raises in one export and lowers in another keeps
 * raise_to_1ms()'s answer itself. */
class fine_for_scope {
public:
    fine_for_scope() : raised_(raise_to_1ms()) {}
    ~fine_for_scope()
    {
        if (raised_) lower_from_1ms();
    }
    fine_for_scope(const fine_for_scope &) = delete;
    fine_for_scope &operator=(const fine_for_scope &) = delete;

private:
    bool raised_;
};

} /* namespace timer_resolution */

#endif
