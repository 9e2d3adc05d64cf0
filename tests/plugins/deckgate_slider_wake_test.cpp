// The slider thread's wake event, chosen by the [io3] key sliderWake: with
// it on, the thread opens or creates the named auto-reset event beside the
// block and waits on it together with the periodic 1 ms timer, so a feeder's
// write is seen at once; off (the default), it makes no such call at all. In
// every mode the thread starts, calls back, stops (also from inside its
// callback) and leaves no handle behind, and each fallback keeps calling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "deckgate_host.h"
#include "feeder_block.h"
#include "handle_count.h"
#include "hang_guard.h"
#include "iat_patch.h"
#include "scratch_directory.h"
#include "slider_run.h"
#include "shared_block.h"
#include "win32_handles.h"

namespace {

using namespace std::chrono_literals;

// deckgate's wake events, timers and waits, counted; each may be made to fail.
std::atomic<int> wake_events_made, timers_made, sleeps, paired_waits, woken_by_event;
// Set by a test before it starts its threads; the fixture clears them, the watch does not.
std::atomic<bool> refuse_wake_event, refuse_timer;

HMODULE kernel32()
{
    return GetModuleHandleA("kernel32.dll");
}

// Looks the function up among kernel32's exports on each call, so a replacement can pass on to the
// system function whose import it has taken over.
template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(kernel32(), name)));
}

HANDLE WINAPI counting_create_event(LPSECURITY_ATTRIBUTES attributes, BOOL manual, BOOL initial, LPCSTR name)
{
    // Only the event with the wake name is counted or refused. Any other event, including one
    // without a name, goes straight through; the null test must come first because strcmp needs a
    // string.
    if (name != nullptr && std::strcmp(name, SHARED_BLOCK_WAKE_NAME) == 0) {
        if (refuse_wake_event) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        wake_events_made++;
    }
    return real<HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR)>("CreateEventA")(attributes, manual,
                                                                                             initial, name);
}

HANDLE WINAPI counting_create_timer(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access)
{
    // Refused before it is counted, so a case without a timer expects 0 timers.
    if (refuse_timer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    timers_made++;
    return real<HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD)>("CreateWaitableTimerExW")(
        attributes, name, flags, access);
}

// The real wait comes first, then the count. A result of WAIT_OBJECT_0 + 1 means the second
// handle, the event, ended it. When both are signalled the system reports the lower index, so such
// a pass counts for the timer and not as woken by the event.
DWORD WINAPI counting_wait_for_both(DWORD count, const HANDLE *handles, BOOL all, DWORD timeout)
{
    DWORD result = WaitForMultipleObjects(count, handles, all, timeout);
    paired_waits++;
    if (result == WAIT_OBJECT_0 + 1) woken_by_event++;
    return result;
}

void WINAPI counting_sleep(DWORD ms)
{
    sleeps++;
    Sleep(ms);
}

// Like the other watches it belongs after load_slider and before the first start: its zeroed
// counters then hold only what the threads under test do.
struct WakeWatch {
    explicit WakeWatch(HMODULE module)
        : event(module, "kernel32.dll", "CreateEventA", reinterpret_cast<void *>(counting_create_event)),
          timer(module, "kernel32.dll", "CreateWaitableTimerExW", reinterpret_cast<void *>(counting_create_timer)),
          wait(module, "kernel32.dll", "WaitForMultipleObjects", reinterpret_cast<void *>(counting_wait_for_both)),
          sleep(module, "kernel32.dll", "Sleep", reinterpret_cast<void *>(counting_sleep))
    {
        wake_events_made = timers_made = sleeps = paired_waits = woken_by_event = 0;
    }
    ImportPatch event, timer, wait, sleep;
};

// Opens the event but does not create it, so an empty handle means that nobody holds the name. The
// right to modify is what SetEvent needs. The handle closes with its owner, so a mere probe does
// not keep the event alive.
win32::unique_handle open_wake_event()
{
    return win32::unique_handle(OpenEventA(EVENT_MODIFY_STATE, FALSE, SHARED_BLOCK_WAKE_NAME));
}

class DeckgateSliderWake : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;

    DeckgateSliderWake() { refuse_wake_event = refuse_timer = false; }
};

TEST_F(DeckgateSliderWake, EachSettingStartsCallsBackStopsAndLeavesNoHandle)
{
    // The expected counts are for two threads, hence 2 or 0. The last case shows that sliderWake=1
    // brings the timer with it even when sliderTimer is 0.
    struct Case {
        const char *name;
        const char *settings;
        int wake_events, timers;
        bool waits_on_both;
    } const cases[] = {
        {"no sliderWake key: no event, Sleep(1)", "[io3]\ntest=49\n", 0, 0, false},
        {"sliderWake=0: no event", "[io3]\nsliderWake=0\n", 0, 0, false},
        {"sliderWake=0 beside sliderTimer=1: the timer alone", "[io3]\nsliderWake=0\nsliderTimer=1\n", 0, 2, false},
        {"sliderWake=1: the event with the timer", "[io3]\nsliderWake=1\n", 2, 2, true},
        {"sliderWake=1 beside sliderTimer=1", "[io3]\nsliderWake=1\nsliderTimer=1\n", 2, 2, true},
        {"sliderWake=1 beside sliderTimer=0: still the timer", "[io3]\nsliderWake=1\nsliderTimer=0\n", 2, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch.write_settings(c.settings);
        DeckgateHost deckgate;
        load_slider(deckgate);
        WakeWatch watch(deckgate.library.module());

        // A named event exists as long as some handle to it is open, so finding it here would mean
        // that a thread had left its handle behind.
        check_both_slider_stops(deckgate, "the thread, its timer and its event", [] {
            EXPECT_FALSE(open_wake_event()) << "no one else holds the event: it went with the thread";
        });

        EXPECT_EQ(c.wake_events, wake_events_made) << "one event per thread, or none";
        EXPECT_EQ(c.timers, timers_made);
        if (c.waits_on_both) {
            EXPECT_GE(paired_waits, 20) << "each pass waits on the timer and the event together";
            EXPECT_EQ(0, sleeps);
        } else {
            // Sleeps are not checked here, because this branch holds both the cases that sleep and
            // the one where the timer alone sets the pace.
            EXPECT_EQ(0, paired_waits);
        }
    }
}

TEST_F(DeckgateSliderWake, AFeederThatSetsTheEventWakesTheThread)
{
    scratch.write_settings("[io3]\nsliderWake=1\n");
    DeckgateHost deckgate;
    load_slider(deckgate);
    WakeWatch watch(deckgate.library.module());
    deckgate.slider_start(counting_slider_callback);
    // The thread makes the event itself, so the test waits for its first calls before it opens the
    // name.
    ASSERT_TRUE(wait_for_slider_calls(5));
    win32::unique_handle wake = open_wake_event();
    ASSERT_TRUE(wake) << "the event exists beside the block while the thread runs, error " << GetLastError();

    constexpr int SIGNALS = 40;
    for (int i = 0; i < SIGNALS; ++i) {
        SetEvent(wake.get());
        // An auto-reset event does not count its signals: two that come before the next wait wake
        // the thread once. The 3 ms give the thread time to take each one.
        std::this_thread::sleep_for(3ms);
    }
    // Stopped before the count is read, so that it no longer changes.
    deckgate.slider_stop();
    // A signal that lands as the timer fires is taken with the timer's pass.
    EXPECT_GE(woken_by_event, SIGNALS / 2) << "the event ends the wait without the timer";
}

TEST_F(DeckgateSliderWake, WithoutTheEventOrTheTimerTheThreadKeepsCalling)
{
    // The counts are again for two threads. None of these cases waits on timer and event together,
    // as at least one of the two is missing in each.
    struct Case {
        const char *name;
        bool refuse_wake_event, refuse_timer;
        int wake_events, timers;
        bool waits_on_both;
    } const cases[] = {
        {"no event (the name is taken): the timer's pace", true, false, 0, 2, false},
        {"no timer: the event with a 1 ms time-out", false, true, 2, 0, false},
        {"neither: Sleep(1)", true, true, 0, 0, false},
    };
    scratch.write_settings("[io3]\nsliderWake=1\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeckgateHost deckgate;
        load_slider(deckgate);
        WakeWatch watch(deckgate.library.module());
        // Set after the library is loaded but before any thread starts, since it is the thread
        // that asks for the event and the timer.
        refuse_wake_event = c.refuse_wake_event;
        refuse_timer = c.refuse_timer;

        check_both_slider_stops(deckgate, "the thread, its timer and its event", [] {
            EXPECT_FALSE(open_wake_event()) << "no one else holds the event: it went with the thread";
        });

        EXPECT_EQ(c.wake_events, wake_events_made);
        EXPECT_EQ(c.timers, timers_made);
        EXPECT_EQ(0, paired_waits);
        // Only the case with both refused falls back to Sleep; with either one left, a single
        // sleep would be a failure.
        if (c.refuse_wake_event && c.refuse_timer) {
            EXPECT_GE(sleeps, 20) << "one Sleep(1) per pass";
        } else {
            EXPECT_EQ(0, sleeps) << "the timer or the event paces the passes";
        }
    }
}

TEST_F(DeckgateSliderWake, AnEventThatStaysSetAddsAPassPerTickNotASpin)
{
    // Someone made the name a manual-reset event and left it set.
    win32::unique_handle stuck(CreateEventA(nullptr, TRUE, TRUE, SHARED_BLOCK_WAKE_NAME));
    ASSERT_TRUE(stuck);
    scratch.write_settings("[io3]\nsliderWake=1\n");
    DeckgateHost deckgate;
    // CreateEventA on a name that exists opens that event and ignores the reset mode and initial
    // state asked for. The thread thus gets the stuck event, and a wait does not reset it.
    load_slider(deckgate);
    deckgate.slider_start(counting_slider_callback);
    ASSERT_TRUE(wait_for_slider_calls(5));
    // Drops the calls made while the thread was starting, so the bounds below apply to the 300 ms
    // window.
    slider_calls = 0;
    std::this_thread::sleep_for(300ms);
    deckgate.slider_stop();
    // About two passes a millisecond; a thread that spun would make tens of
    // thousands. The bench measures the real pace.
    EXPECT_LT(slider_calls, 1500) << "passes in 300 ms";
    // The lower bound, about one pass in 6 ms, shows that the stuck event does not stall the
    // thread either.
    EXPECT_GT(slider_calls, 50);
}

}  // namespace
