// The slider thread's two ways of waiting between passes, chosen by the
// [io3] key sliderTimer: Sleep(1) (the default) or a periodic 1 ms waitable
// timer. In both the thread starts, calls back, stops (also from inside its
// callback) and leaves no handle behind; without a timer it sleeps as before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "deckgate_host.h"
#include "feeder_block.h"
#include "handle_count.h"
#include "hang_guard.h"
#include "iat_patch.h"
#include "scratch_directory.h"
#include "slider_run.h"

namespace {

using namespace std::chrono_literals;

// deckgate's sleeps and timers, counted; each may be made to fail.
std::atomic<int> sleeps, timer_requests, timers_made, timers_set;
// Keeps the period last asked for, even when the setting is then refused.
std::atomic<LONG> period_set;
std::atomic<bool> refuse_high_resolution, refuse_every_timer, refuse_setting;

// The bit in the creation flags that refuse_high_resolution looks for; a request without it still
// gets its timer.
constexpr DWORD HIGH_RESOLUTION_FLAG = 0x00000002;

HMODULE kernel32()
{
    return GetModuleHandleA("kernel32.dll");
}

// Passes the sleep on after counting it, so the thread keeps its real pace. The tests' own sleeps
// do not go through the DLL's import and are not counted.
void WINAPI counting_sleep(DWORD ms)
{
    sleeps++;
    Sleep(ms);
}

// Every request is counted on entry, but a timer only when the system has made it. With high
// resolution refused, a thread that asks again without the flag adds two requests and one timer.
HANDLE WINAPI counting_create_timer(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access)
{
    timer_requests++;
    if (refuse_every_timer || (refuse_high_resolution && (flags & HIGH_RESOLUTION_FLAG) != 0)) {
        // A failed system call leaves an error code behind, so the refusal does too.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    using create_function = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);
    auto real = reinterpret_cast<create_function>(
        reinterpret_cast<void *>(GetProcAddress(kernel32(), "CreateWaitableTimerExW")));
    HANDLE timer = real(attributes, name, flags, access);
    if (timer != nullptr) timers_made++;
    return timer;
}

// Counts a timer as set when it passes the call on; a refused setting leaves timers_set alone, so
// made and set can differ.
BOOL WINAPI counting_set_timer(HANDLE timer, const LARGE_INTEGER *due, LONG period, PTIMERAPCROUTINE routine,
                               LPVOID argument, BOOL resume)
{
    period_set = period;
    if (refuse_setting) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timers_set++;
    return SetWaitableTimer(timer, due, period, routine, argument, resume);
}

// Resets the counters but not the refusals, which the fixture clears and a test sets itself.
// Create it after load_slider, so that only what the threads do afterwards is counted.
struct PassWaitWatch {
    explicit PassWaitWatch(HMODULE module)
        : sleep(module, "kernel32.dll", "Sleep", reinterpret_cast<void *>(counting_sleep)),
          create(module, "kernel32.dll", "CreateWaitableTimerExW", reinterpret_cast<void *>(counting_create_timer)),
          set(module, "kernel32.dll", "SetWaitableTimer", reinterpret_cast<void *>(counting_set_timer))
    {
        sleeps = timer_requests = timers_made = timers_set = 0;
        period_set = -1;
    }
    ImportPatch sleep;
    ImportPatch create;
    ImportPatch set;
};

class DeckgateSliderTimer : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;

    // The refusals are globals, so one left on by an earlier test would otherwise carry over into
    // this one.
    DeckgateSliderTimer() { refuse_high_resolution = refuse_every_timer = refuse_setting = false; }
};

TEST_F(DeckgateSliderTimer, EachModeStartsCallsBackStopsAndLeavesNoHandle)
{
    struct Case {
        const char *name;
        const char *settings;  // nullptr: no settings file
        bool waits_on_timer;
    } const cases[] = {
        {"no settings file", nullptr, false},
        {"no sliderTimer key", "[io3]\ntest=49\n", false},
        {"sliderTimer=0", "[io3]\nsliderTimer=0\n", false},
        {"sliderTimer=1", "[io3]\nsliderTimer=1\n", true},
        {"sliderTimer=2: any number but 0 is on", "[io3]\nsliderTimer=2\n", true},
        {"sliderTimer=true: a word reads as 0", "[io3]\nsliderTimer=true\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.settings != nullptr) {
            scratch.write_settings(c.settings);
        } else {
            // Makes sure that no file is there, wherever this case stands in the list.
            DeleteFileW(L"segatools.ini");
        }
        // A new host for each case, made after its settings are in place, so that no case runs on
        // the settings of the one before.
        DeckgateHost deckgate;
        load_slider(deckgate);
        PassWaitWatch watch(deckgate.library.module());

        check_both_slider_stops(deckgate, "the thread and its timer");

        if (c.waits_on_timer) {
            // The check above runs two threads, one for each way of stopping, so a timer per
            // thread makes 2.
            EXPECT_EQ(2, timers_made) << "one timer per thread";
            EXPECT_EQ(1, period_set) << "a period of 1 ms";
            EXPECT_EQ(0, sleeps) << "the timer paces the passes, no sleep";
        } else {
            EXPECT_EQ(0, timer_requests) << "as before the key existed: no timer";
            // A lower bound over both threads together, as the number of passes depends on how
            // busy the machine is.
            EXPECT_GE(sleeps, 20) << "one Sleep(1) per pass";
        }
    }
}

TEST_F(DeckgateSliderTimer, WithoutATimerTheThreadSleepsAsWithoutTheKey)
{
    // The expected counts cover two threads. A refused high resolution still gives 2 made and 2
    // set, because each thread falls back to the ordinary timer. A refused setting gives 2 made
    // but 0 set, and the thread must close the timer it cannot use.
    struct Case {
        const char *name;
        bool refuse_high_resolution, refuse_every_timer, refuse_setting;
        int timers_made, timers_set;
        bool sleeps;
    } const cases[] = {
        {"high resolution refused: the ordinary timer", true, false, false, 2, 2, false},
        {"no timer at all: Sleep(1)", false, true, false, 0, 0, true},
        {"the timer cannot be set: closed, then Sleep(1)", false, false, true, 2, 0, true},
    };
    scratch.write_settings("[io3]\nsliderTimer=1\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeckgateHost deckgate;
        load_slider(deckgate);
        PassWaitWatch watch(deckgate.library.module());
        // All three are assigned in every case, so nothing stays on from the case before, and this
        // happens before the threads start.
        refuse_high_resolution = c.refuse_high_resolution;
        refuse_every_timer = c.refuse_every_timer;
        refuse_setting = c.refuse_setting;

        check_both_slider_stops(deckgate, "the thread and its timer");

        // The case's field is the expected number, the global of the same name is the count.
        EXPECT_EQ(c.timers_made, timers_made);
        EXPECT_EQ(c.timers_set, timers_set);
        if (c.sleeps) {
            EXPECT_GE(sleeps, 20) << "one Sleep(1) per pass";
        } else {
            EXPECT_EQ(0, sleeps);
        }
    }
}

}  // namespace
