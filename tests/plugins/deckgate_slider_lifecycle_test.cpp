// The slider thread's life cycle at its edges: a stop from inside the
// callback, the timer resolution raised before the thread's first pass, and
// start and stop in a tight loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "deckgate_host.h"
#include "feeder_block.h"
#include "handle_count.h"
#include "hang_guard.h"
#include "iat_patch.h"
#include "scratch_directory.h"

namespace {

using namespace std::chrono_literals;

// The timer resolution requests and thread creations of the DLL, in order.
std::atomic<int> timer_raises, timer_releases, raises_when_thread_created;
// Counts the request and reports success without passing it on, so while the patch is in place the
// DLL's raises are seen but the real timer resolution stays as it was.
MMRESULT WINAPI counting_time_begin_period(UINT)
{
    timer_raises++;
    return TIMERR_NOERROR;
}
MMRESULT WINAPI counting_time_end_period(UINT)
{
    timer_releases++;
    return TIMERR_NOERROR;
}
using begin_thread_function = uintptr_t(__cdecl *)(void *, unsigned, unsigned(__stdcall *)(void *), void *, unsigned,
                                                   unsigned *);
begin_thread_function real_begin_thread;
// Stands in for the DLL's _beginthreadex import. It copies the raise count at the moment of
// creation, then makes the real thread: a 1 means the raise came first, a 0 that the thread did.
uintptr_t __cdecl noting_begin_thread(void *security, unsigned stack, unsigned(__stdcall *start)(void *),
                                      void *argument, unsigned flags, unsigned *id)
{
    raises_when_thread_created = timer_raises.load();
    return real_begin_thread(security, stack, start, argument, flags, id);
}

// Create it after the fixture's warm-up start and stop, so that its counts begin at zero for the
// test itself. As a local of the test body it is also destroyed before the fixture's deckgate.
struct TimerAndThreadWatch {
    explicit TimerAndThreadWatch(HMODULE module)
        : begin(module, "winmm.dll", "timeBeginPeriod", reinterpret_cast<void *>(counting_time_begin_period)),
          end(module, "winmm.dll", "timeEndPeriod", reinterpret_cast<void *>(counting_time_end_period)),
          thread(module, "msvcrt.dll", "_beginthreadex", reinterpret_cast<void *>(noting_begin_thread))
    {
        // noting_begin_thread calls through this pointer without a check, so it must be filled in
        // before the first slider_start under the patch.
        real_begin_thread = reinterpret_cast<begin_thread_function>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "_beginthreadex")));
        timer_raises = timer_releases = 0;
        // -1 means that no thread was created at all, which differs from 0, a thread created with
        // no raise before it.
        raises_when_thread_created = -1;
    }
    ImportPatch begin;
    ImportPatch end;
    ImportPatch thread;
};

// The slider callback gets nothing but the pressures, so stopping_callback reaches the host
// through this pointer, which the fixture sets for each test.
DeckgateHost *host;

// Stops the slider from inside its third call, after trying a start there.
std::atomic<int> stopper_calls, calls_after_own_stop, other_calls;
std::atomic<bool> own_stop_returned;
void other_callback(const uint8_t *)
{
    other_calls++;
}
// Runs on the slider thread. Calls 1 and 2 only count; call 3 tries a start, which must be ignored
// because this thread still runs, and then stops its own thread. The flag goes up after that stop
// has returned, so any later call lands in calls_after_own_stop.
void stopping_callback(const uint8_t *)
{
    if (own_stop_returned) {
        calls_after_own_stop++;
        return;
    }
    if (++stopper_calls == 3) {
        host->slider_start(other_callback);
        host->slider_stop();
        own_stop_returned = true;
    }
}

class DeckgateSliderLifecycle : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;
    DeckgateHost deckgate;

    DeckgateSliderLifecycle()
    {
        host = &deckgate;
        stopper_calls = calls_after_own_stop = other_calls = 0;
        own_stop_returned = false;
        // The block is mapped before the warm-up thread runs, so what the mapping opens is already
        // in the handle counts the tests take.
        deckgate.jvs_init();
        // Whatever a first start in the process sets up once (the runtime's
        // thread support) is no leak.
        deckgate.slider_start(other_callback);
        deckgate.slider_stop();
        // The warm-up thread may have called back before its stop; left in, those calls would
        // break the tests that expect no call of other_callback.
        other_calls = 0;
    }
};

TEST_F(DeckgateSliderLifecycle, AStopFromInsideTheCallbackReturnsAndTheNextStopCleansUp)
{
    TimerAndThreadWatch watch(deckgate.library.module());
    DWORD handles_before = open_handle_count();

    deckgate.slider_start(stopping_callback);
    // The stop runs on the slider thread itself. One that waited for that thread to end would wait
    // for itself, and own_stop_returned would stay false.
    wait_or_end_program(own_stop_returned, "chuni_io_slider_stop called from the slider callback");
    // Long enough for many 1 ms passes, so a thread that went on after its own stop would show up
    // in the count.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(0, calls_after_own_stop) << "the callback is not called again after its own stop";
    EXPECT_EQ(0, other_calls) << "a start from inside the callback starts nothing";

    deckgate.slider_stop();
    // One raise for one thread: had the start inside the callback got as far as raising the
    // resolution, this would be 2.
    EXPECT_EQ(1, timer_raises);
    EXPECT_EQ(1, timer_releases) << "the clean-up lowers the timer resolution";
    EXPECT_EQ(handles_before, open_handle_count()) << "the clean-up closes the thread handle";

    deckgate.slider_stop();
    EXPECT_EQ(1, timer_releases) << "a second stop finds nothing to clean up";
}

TEST_F(DeckgateSliderLifecycle, AStartAfterAStopFromInsideTheCallbackCleansUpAndRunsTheNewCallback)
{
    TimerAndThreadWatch watch(deckgate.library.module());
    DWORD handles_before = open_handle_count();

    deckgate.slider_start(stopping_callback);
    wait_or_end_program(own_stop_returned, "chuni_io_slider_stop called from the slider callback");

    // No stop from outside comes between, so this start has to clean up after the thread that
    // stopped itself before it makes a new one.
    deckgate.slider_start(other_callback);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // The deadline ends the loop if the new thread does not call, and the expectation below then
    // reports it instead of the test hanging.
    while (other_calls < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GE(other_calls, 3) << "the new start gives a thread that runs normally";
    EXPECT_EQ(2, timer_raises);
    EXPECT_EQ(1, timer_releases) << "the old thread's raise was lowered before the new one";

    deckgate.slider_stop();
    EXPECT_EQ(0, calls_after_own_stop);
    EXPECT_EQ(2, timer_releases);
    EXPECT_EQ(handles_before, open_handle_count());
}

TEST_F(DeckgateSliderLifecycle, TheTimerResolutionIsRaisedBeforeTheThreadIsCreated)
{
    TimerAndThreadWatch watch(deckgate.library.module());
    deckgate.slider_start(other_callback);
    EXPECT_EQ(1, raises_when_thread_created) << "the thread's first passes already sleep 1 ms";
    deckgate.slider_stop();
    EXPECT_EQ(1, timer_releases);
}

// Start and stop without a pause between, each thread with the callback of
// its own round: a callback that runs after its stop has returned is seen.
std::atomic<bool> round_stopped[2];
std::atomic<int> late_calls;
// One function per round: with a single callback, a late call from the old thread would look like
// a proper call from the new one.
template <int round> void round_callback(const uint8_t *)
{
    if (round_stopped[round]) late_calls++;
}

TEST_F(DeckgateSliderLifecycle, StartAndStopInATightLoopLeaveNoCallbackAndNoHandleBehind)
{
    DWORD handles_before = open_handle_count();
    late_calls = 0;

    for (int cycle = 0; cycle < 300; cycle++) {
        int round = cycle % 2;
        // Cleared before the start, so the new thread's own calls do not count as late, and set
        // again only once the stop has returned. A late call from cycle 4 (round 0) is therefore
        // caught throughout cycle 5, until cycle 6 clears the flag.
        round_stopped[round] = false;
        deckgate.slider_start(round == 0 ? round_callback<0> : round_callback<1>);
        // Cycles 0, 3, 6 and so on pause, 100 of the 300, and they fall on both rounds in turn.
        // The other cycles stop the thread straight after its start.
        if (cycle % 3 == 0) std::this_thread::sleep_for(1ms);  // Some threads get to call back.
        deckgate.slider_stop();
        round_stopped[round] = true;
    }
    // Both flags are set by now, so a straggler from either of the last two rounds is still
    // counted.
    std::this_thread::sleep_for(20ms);

    EXPECT_EQ(0, late_calls) << "callbacks after their stop had returned";
    EXPECT_EQ(handles_before, open_handle_count());
}

}  // namespace
