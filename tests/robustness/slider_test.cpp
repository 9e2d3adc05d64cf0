// Campaign: deckgate's slider thread started and stopped over and over, with
// a fast callback and a slow one, stopped at once or after it has run. Every
// stop returns (a hang ends the campaign), no callback runs or comes after a
// stop has returned, and the process does not gain handles.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "campaign.h"
#include "deckgate_host.h"
#include "feeder_block.h"
#include "handle_count.h"
#include "scratch_directory.h"

namespace {

using namespace std::chrono_literals;

std::atomic<long long> calls;
std::atomic<bool> inside;

void fast_callback(const uint8_t *)
{
    inside = true;
    calls++;
    inside = false;
}

void slow_callback(const uint8_t *)
{
    inside = true;
    Sleep(3);
    calls++;
    inside = false;
}

TEST(SliderCycles, EveryStopReturnsNoCallbackOutlivesItAndNoHandleIsLeft)
{
    ScratchDirectory scratch;
    FeederBlock feeder;
    DeckgateHost deckgate;
    deckgate.jvs_init();

    Campaign campaign("slider start and stop", 60);
    // Whatever the first start sets up once (the timer, the runtime's thread
    // support) is not a leak.
    for (int i = 0; i < 3; i++) {
        deckgate.slider_start(fast_callback);
        deckgate.slider_stop();
    }
    DWORD handles_before = open_handle_count();

    int late_calls = 0, running_after_stop = 0, waited = 0;
    long long at_stop = calls;
    while (campaign.next_round()) {
        if (calls != at_stop) late_calls++;
        int round = campaign.rounds();
        bool slow = round % 2 == 0;
        bool let_it_run = round % 4 >= 2;

        deckgate.slider_start(slow ? slow_callback : fast_callback);
        if (let_it_run) {
            // Until the thread has called back once; no limit of its own (a
            // thread that never runs is a hang for the campaign's watchdog).
            long long started = calls;
            while (calls == started)
                std::this_thread::sleep_for(100us);
            waited++;
        }
        deckgate.slider_stop();
        if (inside) running_after_stop++;
        at_stop = calls;
    }
    std::this_thread::sleep_for(20ms);
    if (calls != at_stop) late_calls++;
    DWORD handles_after = open_handle_count();

    EXPECT_EQ(0, late_calls) << "callbacks after a stop returned";
    EXPECT_EQ(0, running_after_stop) << "a callback still running when a stop returned";
    // A little room for handles the platform opens on its own; a leak per
    // cycle would show as hundreds.
    EXPECT_LE(handles_after, handles_before + 8) << "handles before " << handles_before;
    campaign.report(std::to_string(campaign.rounds()) + " start/stop cycles (" + std::to_string(waited) +
                    " after a callback), " + std::to_string(calls) + " callbacks, handles " +
                    std::to_string(handles_before) + " before and " + std::to_string(handles_after) +
                    " after, late callbacks " + std::to_string(late_calls + running_after_stop));
}

}  // namespace
