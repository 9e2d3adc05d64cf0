// The slider polling thread, which hands the block's 32 cell pressures to the
// host's callback about once a millisecond, and the LED hand-off to the feeder.
#include <process.h>
#include <string.h>
#include <windows.h>

#include <atomic>

#include "config.h"
#include "handle_owners.h"
#include "host_interface.h"
#include "shared_buffer.h"

// Windows 10 1803 and later; older systems refuse the flag, and MinGW's
// headers do not have it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Handle of the slider polling thread; null when none runs. A thread stopped
// from its own callback keeps its handle here until the clean-up.
constinit HANDLE slider_thread = nullptr;

// Stop request: set by chuni_io_slider_stop, read at the top of every pass.
constinit std::atomic<bool> slider_stop{false};

// Identifier of the slider polling thread, written by the thread itself
// before its first pass, so that a stop from inside the callback is known
// even when it comes before _beginthreadex has returned; 0 when none runs.
constinit std::atomic<DWORD> slider_thread_id{0};

// The process's timer resolution was raised to 1 ms for the running thread;
// without it Sleep(1) lasts a whole 15.6 ms timer tick on current Windows.
constinit bool timer_period_raised = false;

// A timer that fires every millisecond from now on, high resolution where
// the system offers it; null if none can be had.
win32::unique_handle start_pass_timer()
{
    win32::unique_handle timer(
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer) {
        timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    }
    if (!timer) {
        return timer;
    }
    LARGE_INTEGER first_due;
    first_due.QuadPart = -10000;  // 1 ms from now, in 100 ns units
    if (!SetWaitableTimer(timer.get(), &first_due, 1, nullptr, nullptr, FALSE)) {
        timer.reset();
    }
    return timer;
}

// Without a timer, Sleep(1). Under Wine that yields the CPU first, which on
// a machine with every core busy costs a whole scheduler tick; a periodic
// timer keeps the pace. A timer that fails to fire is waited for at most a
// second, and a failed wait sleeps, so the thread neither stops nor spins.
void wait_for_next_pass(HANDLE pass_timer)
{
    if (pass_timer == nullptr || WaitForSingleObject(pass_timer, 1000) == WAIT_FAILED) {
        Sleep(1);
    }
}

unsigned __stdcall slider_thread_main(void *argument)
{
    slider_thread_id.store(GetCurrentThreadId(), std::memory_order_release);
    auto callback = reinterpret_cast<chuni_io_slider_callback_t>(argument);
    uint8_t pressures[SHARED_BLOCK_SLIDER_CELLS] = {};
    // The thread's own: made before its first pass, closed after its last.
    win32::unique_handle pass_timer = slider_timer_setting() ? start_pass_timer() : nullptr;

    while (!slider_stop.load(std::memory_order_acquire)) {
        shared_block *block = shared_buffer.load(std::memory_order_acquire);
        if (block != nullptr) {
            memcpy(pressures, block->slider_pressure, sizeof pressures);
        }
        callback(pressures);
        wait_for_next_pass(pass_timer.get());
    }
    return 0;
}

bool on_slider_thread()
{
    return slider_thread_id.load(std::memory_order_acquire) == GetCurrentThreadId();
}

void raise_timer_period()
{
    timer_period_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void lower_timer_period()
{
    if (timer_period_raised) {
        timeEndPeriod(1);
        timer_period_raised = false;
    }
}

// Stops the thread, if it has not been asked already, waits for its end and
// resets every piece of its state, so the next start begins clean.
void finish_slider_thread()
{
    slider_stop.store(true, std::memory_order_release);
    win32::unique_handle thread{slider_thread};
    slider_thread = nullptr;
    WaitForSingleObject(thread.get(), INFINITE);
    thread.reset();
    lower_timer_period();

    slider_thread_id.store(0, std::memory_order_release);
    slider_stop.store(false, std::memory_order_release);
}

}  // namespace

extern "C" HRESULT chuni_io_slider_init()
{
    return S_OK;
}

extern "C" void chuni_io_slider_start(chuni_io_slider_callback_t callback)
{
    // The slider thread cannot wait for itself: a start from its callback
    // changes nothing.
    if (callback == nullptr || on_slider_thread()) {
        return;
    }
    if (slider_thread != nullptr) {
        if (!slider_stop.load(std::memory_order_acquire)) {
            return;
        }
        // The thread was stopped from inside its callback: its clean-up is
        // due before a new thread starts.
        finish_slider_thread();
    }

    // Raised before the thread starts, so its first passes sleep 1 ms too.
    raise_timer_period();
    slider_thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, slider_thread_main, reinterpret_cast<void *>(callback), 0, nullptr));
    if (slider_thread == nullptr) {
        lower_timer_period();
    }
}

extern "C" void chuni_io_slider_stop()
{
    // On the slider thread, inside the callback: waiting here for the thread
    // to end would wait for ever. The request alone ends it once the callback
    // returns; the next start or stop from another thread cleans up.
    if (on_slider_thread()) {
        slider_stop.store(true, std::memory_order_release);
        return;
    }
    if (slider_thread == nullptr) {
        return;
    }
    finish_slider_thread();
}

extern "C" void chuni_io_slider_set_leds(const uint8_t *leds)
{
    shared_block *block = shared_buffer.load(std::memory_order_acquire);
    if (block == nullptr || leds == nullptr) {
        return;
    }
    memcpy(block->slider_leds, leds, sizeof block->slider_leds);
}

extern "C" HRESULT chuni_io_led_init()
{
    return S_OK;
}

extern "C" void chuni_io_led_set_colors(uint8_t, uint8_t *)
{
}
