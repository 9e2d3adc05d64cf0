/*
 * Drives the slider with two callbacks, one that counts and one that stops the slider from within,
 * and compares call and handle counts around each stop. The callbacks and the test share their
 * state through atomics. load_slider must come before each check_both_slider_stops: it sets the
 * host that the stopping callback uses and resets the flags, which the check itself does not.
 */
#include "slider_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "handle_count.h"
#include "hang_guard.h"

using namespace std::chrono_literals;

std::atomic<int> slider_calls;

namespace {

// The host whose slider stopping_callback stops.
DeckgateHost *stopped_host;
std::atomic<int> calls_after_own_stop;
std::atomic<bool> own_stop_returned;

void stopping_callback(const uint8_t *)
{
    // Once the inner stop has returned, a further call is counted apart, as evidence of a failure.
    if (own_stop_returned) {
        calls_after_own_stop++;
        return;
    }
    // Only the call that brings the count to exactly 5 stops the slider.
    if (++slider_calls == 5) {
        stopped_host->slider_stop();
        own_stop_returned = true;
    }
}

}  // namespace

void counting_slider_callback(const uint8_t *)
{
    slider_calls++;
}

void load_slider(DeckgateHost &deckgate)
{
    stopped_host = &deckgate;
    deckgate.jvs_init();
    deckgate.slider_start(counting_slider_callback);
    deckgate.slider_stop();
    // Reset after the warm-up run, whose calls would otherwise count towards the test.
    slider_calls = calls_after_own_stop = 0;
    own_stop_returned = false;
}

bool wait_for_slider_calls(int count)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (slider_calls < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void check_both_slider_stops(DeckgateHost &deckgate, const char *closes, const std::function<void()> &after_stop)
{
    // The baseline for both runs, so a handle left by either stop shows as a difference.
    DWORD handles_before = open_handle_count();
    deckgate.slider_start(counting_slider_callback);
    EXPECT_TRUE(wait_for_slider_calls(20)) << "the thread calls back";
    deckgate.slider_stop();
    // Taken after the stop returned; the pause then gives a late call time to show up.
    int calls_at_stop = slider_calls;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls_at_stop, slider_calls) << "no call after the stop has returned";
    EXPECT_EQ(handles_before, open_handle_count()) << "the stop closes " << closes;
    if (after_stop) after_stop();

    // The first run left at least 20 here, so without this reset the count would never pass
    // through 5.
    slider_calls = 0;
    deckgate.slider_start(stopping_callback);
    // A stop that waits for its own thread would never return, and this ends the program after 10
    // s.
    wait_or_end_program(own_stop_returned, "chuni_io_slider_stop called from the slider callback");
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(0, calls_after_own_stop) << "the callback is not called again after its own stop";
    // The stop from inside may leave handles open, so they are compared only after this one.
    deckgate.slider_stop();
    EXPECT_EQ(handles_before, open_handle_count()) << "the clean-up closes " << closes;
}
