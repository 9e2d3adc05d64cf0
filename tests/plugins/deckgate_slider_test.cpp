// deckgate's slider polling thread and LED hand-off, judged through the built
// DLL: real thread, real block, the host's callback counted and inspected.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "deckgate_host.h"
#include "feeder_block.h"
#include "iat_patch.h"
#include "scratch_directory.h"

namespace {

using namespace std::chrono_literals;

// What one of the host's callbacks has seen.
struct CallbackLog {
    // Raised as the last step of record, so a reader who sees a call counted also finds that
    // call's bytes in `last`.
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread_id{0};
    std::atomic<bool> one_thread{true};
    std::atomic<const uint8_t *> address{nullptr};
    std::atomic<bool> one_address{true};
    // Guards `last` alone; the other fields are atomic and are read without it.
    std::mutex mutex;
    std::array<uint8_t, 32> last{};

    void record(const uint8_t *pressures)
    {
        DWORD expected_thread = 0;
        // The first call finds 0 and stores its thread's id. On a later call the exchange fails
        // and loads the stored id into expected_thread, and a different id there means that a
        // second thread has called.
        if (!thread_id.compare_exchange_strong(expected_thread, GetCurrentThreadId()) &&
            expected_thread != GetCurrentThreadId()) {
            one_thread = false;
        }
        const uint8_t *expected_address = nullptr;
        // Same scheme for the array's address, with nullptr standing for no call yet.
        if (!address.compare_exchange_strong(expected_address, pressures) && expected_address != pressures) {
            one_address = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::memcpy(last.data(), pressures, last.size());
        }
        calls++;
    }
    // Returns a copy made under the lock, so the caller compares one whole array even while the
    // slider thread goes on writing.
    std::array<uint8_t, 32> last_seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
};

// The callbacks have no argument for a context, so each finds its log through a global that the
// fixture points at its own member before a slider starts.
CallbackLog *log_a;
CallbackLog *log_b;
void callback_a(const uint8_t *pressures)
{
    log_a->record(pressures);
}
void callback_b(const uint8_t *pressures)
{
    log_b->record(pressures);
}

// Waits, without a deadline that could fail a test on a busy machine by
// itself, until `log` has seen `calls` more calls.
bool wait_for_calls(CallbackLog &log, int calls, std::chrono::milliseconds limit = 10s)
{
    // The target counts from now: with 7 calls logged and 3 asked for, it waits for 10. A pass
    // already under way may be the first of them and carry older pressures, so tests that have
    // just changed the block ask for more than one call.
    int target = log.calls + calls;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (log.calls < target) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class DeckgateSlider : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;
    CallbackLog a, b;
    // Declared after the logs and the block, so it is destroyed before them. Some tests end with
    // the slider still running, and its callbacks write to those logs.
    DeckgateHost deckgate;

    DeckgateSlider()
    {
        log_a = &a;
        log_b = &b;
    }
};

TEST_F(DeckgateSlider, CallsTheCallbackOnItsOwnThreadAboutOnceAMillisecond)
{
    deckgate.jvs_init();
    deckgate.slider_start(callback_a);
    std::this_thread::sleep_for(500ms);
    deckgate.slider_stop();

    // About 460 calls are expected; the band is wide enough for a busy
    // machine and only catches a missing sleep or a pass of many milliseconds.
    EXPECT_GT(a.calls, 50);
    // Over 500 ms the two bounds allow anything from one call in 10 ms to one in half a
    // millisecond.
    EXPECT_LT(a.calls, 1000);
    EXPECT_TRUE(a.one_thread);
    EXPECT_NE(GetCurrentThreadId(), a.thread_id.load());
    EXPECT_TRUE(a.one_address) << "one pressure array for the thread's whole life";
}

TEST_F(DeckgateSlider, PassesThePressuresUnchanged)
{
    // Has to come before the store below, because mapping also clears the block.
    deckgate.jvs_init();
    std::array<uint8_t, 32> pressures;
    for (int cell = 0; cell < 32; cell++)
        pressures[cell] = uint8_t(cell * 8 + 3);
    // The formula gives 11 for cell 1 and 243 for cell 30. With the ends set to 0 and 255 all 32
    // values differ, so a swapped or shifted cell would show, and both limits of the byte are
    // covered.
    pressures[0] = 0;
    pressures[31] = 255;
    store_block_bytes(feeder.block().slider_pressure, pressures.data(), 32);

    deckgate.slider_start(callback_a);
    ASSERT_TRUE(wait_for_calls(a, 2));
    deckgate.slider_stop();
    EXPECT_EQ(pressures, a.last_seen());
}

TEST_F(DeckgateSlider, SeesZerosUntilTheBlockIsMappedAndItsPressuresFromThen)
{
    // Written before the DLL has mapped the block. A thread that read it anyway would pass on 0x77
    // instead of zeros.
    fill_block_bytes(feeder.block().slider_pressure, 0x77);
    deckgate.slider_start(callback_a);
    ASSERT_TRUE(wait_for_calls(a, 3));
    EXPECT_EQ((std::array<uint8_t, 32>{}), a.last_seen());

    // Called while the slider thread runs, so the thread must pick up the mapping between passes,
    // without a new start.
    deckgate.jvs_init();  // Maps and clears the block.
    fill_block_bytes(feeder.block().slider_pressure, 0x42);
    // Three more calls, because the pass under way may have read the block before the fill; the
    // last one then shows 0x42.
    ASSERT_TRUE(wait_for_calls(a, 3));
    std::array<uint8_t, 32> expected;
    expected.fill(0x42);
    EXPECT_EQ(expected, a.last_seen());
}

TEST_F(DeckgateSlider, ASecondStartKeepsTheRunningThreadAndItsCallback)
{
    deckgate.slider_start(callback_a);
    // Ignored because a thread is already running. Had it replaced the callback, b would have
    // logged calls while a reached its five.
    deckgate.slider_start(callback_b);
    ASSERT_TRUE(wait_for_calls(a, 5));
    deckgate.slider_stop();
    EXPECT_EQ(0, b.calls);
}

TEST_F(DeckgateSlider, NoCallAfterStopReturnsAndANewStartUsesItsNewCallback)
{
    deckgate.slider_start(callback_a);
    ASSERT_TRUE(wait_for_calls(a, 3));
    deckgate.slider_stop();
    // Taken right after the stop and compared at the end, so a late call of callback_a is noticed
    // even while the second thread runs.
    int calls_at_stop = a.calls;

    deckgate.slider_start(callback_b);
    ASSERT_TRUE(wait_for_calls(b, 3));
    std::this_thread::sleep_for(20ms);
    deckgate.slider_stop();
    int b_calls_at_stop = b.calls;
    std::this_thread::sleep_for(20ms);

    EXPECT_EQ(calls_at_stop, a.calls);
    EXPECT_EQ(b_calls_at_stop, b.calls);
}

TEST_F(DeckgateSlider, StopWithoutAThreadAndStopRightAfterStartReturn)
{
    // Two stops with no thread to stop: both must simply return, and the starts below must still
    // work afterwards.
    deckgate.slider_stop();
    deckgate.slider_stop();
    for (int i = 0; i < 50; i++) {
        deckgate.slider_start(callback_a);
        deckgate.slider_stop();
        int at_stop = a.calls;
        // Longer than one 1 ms wait between passes, so a thread that outlived its stop would have
        // time to call again and change the count.
        std::this_thread::sleep_for(2ms);
        ASSERT_EQ(at_stop, a.calls) << "called after stop returned";
    }
    deckgate.slider_start(callback_a);
    EXPECT_TRUE(wait_for_calls(a, 3)) << "the flag was reset, so a new thread runs normally";
}

TEST_F(DeckgateSlider, ANullCallbackStartsNoThread)
{
    // If this left a thread behind, the next start would be ignored as a second start, and
    // callback_a would get no calls.
    deckgate.slider_start(nullptr);
    deckgate.slider_start(callback_a);
    EXPECT_TRUE(wait_for_calls(a, 3)) << "no thread was left running for the null callback";
}

// The platform calls the slider must pair: counted through the DLL's own imports.
std::atomic<int> timer_raises, timer_releases;
// Checks that the period is 1 ms and counts the request, but does not pass it to the system. The
// release below checks for the same period, since winmm expects both calls of a pair to name the
// same one.
MMRESULT WINAPI counting_time_begin_period(UINT period)
{
    EXPECT_EQ(1u, period);
    timer_raises++;
    return TIMERR_NOERROR;
}
MMRESULT WINAPI counting_time_end_period(UINT period)
{
    EXPECT_EQ(1u, period);
    timer_releases++;
    return TIMERR_NOERROR;
}
// Counts the DLL's raises and releases of the timer resolution while it lives.
struct TimerPeriodCounter {
    explicit TimerPeriodCounter(HMODULE module)
        : begin(module, "winmm.dll", "timeBeginPeriod", reinterpret_cast<void *>(counting_time_begin_period)),
          end(module, "winmm.dll", "timeEndPeriod", reinterpret_cast<void *>(counting_time_end_period))
    {
        // The counters are globals that outlive a test, so each new watch starts them from zero.
        timer_raises = timer_releases = 0;
    }
    ImportPatch begin;
    ImportPatch end;
};

// 0 is how _beginthreadex reports that it could not create the thread.
uintptr_t __cdecl failing_begin_thread(void *, unsigned, unsigned(__stdcall *)(void *), void *, unsigned, unsigned *)
{
    return 0;
}

TEST_F(DeckgateSlider, RaisesTheTimerResolutionOncePerThreadAndReleasesItOnStop)
{
    TimerPeriodCounter timer(deckgate.library.module());

    deckgate.slider_start(callback_a);
    // Ignored while the first thread runs, so it must not raise a second time. The second stop
    // below is its counterpart and must not release twice.
    deckgate.slider_start(callback_a);
    EXPECT_EQ(1, timer_raises);
    EXPECT_EQ(0, timer_releases);
    deckgate.slider_stop();
    deckgate.slider_stop();
    EXPECT_EQ(1, timer_raises);
    EXPECT_EQ(1, timer_releases);

    deckgate.slider_start(nullptr);
    EXPECT_EQ(1, timer_raises) << "no thread, no raise";
}

TEST_F(DeckgateSlider, AThreadThatCannotBeCreatedIsDoneWithoutSilently)
{
    TimerPeriodCounter timer(deckgate.library.module());
    {
        // The patch lives only in this inner block, so the start after it reaches the real
        // _beginthreadex again.
        ImportPatch no_threads(deckgate.library.module(), "msvcrt.dll", "_beginthreadex",
                               reinterpret_cast<void *>(failing_begin_thread));
        deckgate.slider_start(callback_a);
        // With no thread there is nothing to stop. The single release expected below shows that
        // the failed start and this stop do not both lower the resolution.
        deckgate.slider_stop();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(0, a.calls);
        EXPECT_EQ(1, timer_raises) << "raised before the thread was to start";
        EXPECT_EQ(1, timer_releases) << "and lowered again when it could not be";
    }
    deckgate.slider_start(callback_a);
    EXPECT_TRUE(wait_for_calls(a, 3)) << "a later start tries again";
}

TEST_F(DeckgateSlider, LedsAreCopiedIntoTheirNinetySixBytesAndNowhereElse)
{
    // The values run from 255 down to 160. All differ, and none equals the 0x5A filler, so a byte
    // that is missing, shifted or written outside its place is noticed.
    std::array<uint8_t, 96> leds;
    for (int i = 0; i < 96; i++)
        leds[i] = uint8_t(255 - i);

    feeder.fill(0x5A);
    deckgate.slider_set_leds(leds.data());
    EXPECT_EQ(0x5A, load_block_byte(feeder.block().slider_leds[0])) << "not mapped yet: nothing written";

    deckgate.jvs_init();
    // Filled again because jvs_init has cleared the block.
    feeder.fill(0x5A);
    deckgate.slider_set_leds(leds.data());
    // A null pointer must leave the block as it is: the loop below still expects the LEDs of the
    // call before.
    deckgate.slider_set_leds(nullptr);
    for (int offset = 0; offset < SHARED_BLOCK_SIZE; offset++) {
        // The index within the LED array: the offset where slider_leds begins gives 0 and expects
        // 255, the byte before it gives -1 and expects the filler, and so does the byte at index
        // 96.
        int led = offset - int(offsetof(shared_block, slider_leds));
        int expected = (led >= 0 && led < 96) ? leds[led] : 0x5A;
        ASSERT_EQ(expected, feeder.bytes()[offset]) << "block offset " << offset;
    }

    // The first colour is 1 while leds[0] is 255, so a write to the slider's LEDs through this
    // other export would change the byte checked here.
    uint8_t colours[96] = {1, 2, 3};
    deckgate.led_set_colors(0, colours);
    EXPECT_EQ(leds[0], load_block_byte(feeder.block().slider_leds[0]));
}

TEST_F(DeckgateSlider, TheInitExportsOfTheSliderAndLedsAlwaysSucceed)
{
    EXPECT_EQ(S_OK, deckgate.slider_init());
    EXPECT_EQ(S_OK, deckgate.led_init());
    // The same two calls are made before and after the block is mapped, as their result must not
    // depend on it.
    deckgate.jvs_init();
    EXPECT_EQ(S_OK, deckgate.slider_init());
    EXPECT_EQ(S_OK, deckgate.led_init());
}

}  // namespace
