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

namespace {

using namespace std::chrono_literals;

// deckgate's sleeps and timers, counted; each may be made to fail.
std::atomic<int> sleeps, timer_requests, timers_made, timers_set;
std::atomic<LONG> period_set;
std::atomic<bool> refuse_high_resolution, refuse_every_timer, refuse_setting;

constexpr DWORD HIGH_RESOLUTION_FLAG = 0x00000002;

HMODULE kernel32() { return GetModuleHandleA("kernel32.dll"); }

void WINAPI counting_sleep(DWORD ms)
{
    sleeps++;
    Sleep(ms);
}

HANDLE WINAPI counting_create_timer(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access)
{
    timer_requests++;
    if (refuse_every_timer || (refuse_high_resolution && (flags & HIGH_RESOLUTION_FLAG) != 0)) {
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

DeckgateHost *host;
std::atomic<int> calls, calls_after_own_stop;
std::atomic<bool> own_stop_returned;

void counting_callback(const uint8_t *) { calls++; }

// Stops the slider from inside its fifth call.
void stopping_callback(const uint8_t *)
{
    if (own_stop_returned) {
        calls_after_own_stop++;
        return;
    }
    if (++calls == 5) {
        host->slider_stop();
        own_stop_returned = true;
    }
}

bool wait_for_calls(int count)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DeckgateSliderTimer : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;

    DeckgateSliderTimer()
    {
        refuse_high_resolution = refuse_every_timer = refuse_setting = false;
    }

    // A fresh load that has read the settings written now.
    void load(DeckgateHost &deckgate)
    {
        host = &deckgate;
        deckgate.jvs_init();
        // Whatever a first start in the process sets up once (the runtime's
        // thread support) is no leak.
        deckgate.slider_start(counting_callback);
        deckgate.slider_stop();
        calls = calls_after_own_stop = 0;
        own_stop_returned = false;
    }

    // Runs the slider for 20 calls and stops it; then once more, stopped
    // from inside its callback and cleaned up by the next stop.
    void run_both_stops(DeckgateHost &deckgate)
    {
        DWORD handles_before = open_handle_count();
        deckgate.slider_start(counting_callback);
        EXPECT_TRUE(wait_for_calls(20)) << "the thread calls back";
        deckgate.slider_stop();
        int calls_at_stop = calls;
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(calls_at_stop, calls) << "no call after the stop has returned";
        EXPECT_EQ(handles_before, open_handle_count()) << "the stop closes the thread and its timer";

        calls = 0;
        deckgate.slider_start(stopping_callback);
        wait_or_end_program(own_stop_returned, "chuni_io_slider_stop called from the slider callback");
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(0, calls_after_own_stop) << "the callback is not called again after its own stop";
        deckgate.slider_stop();
        EXPECT_EQ(handles_before, open_handle_count()) << "the clean-up closes the thread and its timer";
    }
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
            DeleteFileW(L"segatools.ini");
        }
        DeckgateHost deckgate;
        load(deckgate);
        PassWaitWatch watch(deckgate.library.module());

        run_both_stops(deckgate);

        if (c.waits_on_timer) {
            EXPECT_EQ(2, timers_made) << "one timer per thread";
            EXPECT_EQ(1, period_set) << "a period of 1 ms";
            EXPECT_EQ(0, sleeps) << "the timer paces the passes, no sleep";
        } else {
            EXPECT_EQ(0, timer_requests) << "as before the key existed: no timer";
            EXPECT_GE(sleeps, 20) << "one Sleep(1) per pass";
        }
    }
}

TEST_F(DeckgateSliderTimer, WithoutATimerTheThreadSleepsAsWithoutTheKey)
{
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
        load(deckgate);
        PassWaitWatch watch(deckgate.library.module());
        refuse_high_resolution = c.refuse_high_resolution;
        refuse_every_timer = c.refuse_every_timer;
        refuse_setting = c.refuse_setting;

        run_both_stops(deckgate);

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
