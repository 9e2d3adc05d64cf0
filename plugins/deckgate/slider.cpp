// The slider polling thread, which hands the block's 32 cell pressures to the
// host's callback about once a millisecond, and the LED hand-off to the feeder.
#include <process.h>
#include <windows.h>

#include <atomic>
#include <utility>

#include "block_access.h"
#include "config.h"
#include "handle_owners.h"
#include "host_interface.h"
#include "periodic_timer.h"
#include "shared_buffer.h"
#include "timer_resolution.h"

namespace {

// File-scope state stays raw: a DLL built without the C++ runtime has no
// static destructors, so an owner here would never run. Each handle is
// adopted into an owner at the moment it is released.

// Handle of the slider polling thread; null when none runs. A thread stopped
// from its own callback keeps its handle here until the clean-up.
constinit HANDLE slider_thread = nullptr;

// Stop request: set by chuni_io_slider_stop, read at the top of every pass.
constinit std::atomic<bool> slider_stop{false};

// Identifier of the slider polling thread, written by the thread itself
// before its first pass, so that a stop from inside the callback is known
// even when it comes before _beginthreadex has returned; 0 when none runs.
constinit std::atomic<DWORD> slider_thread_id{0};

// The timer resolution was raised to 1 ms for the running thread, and is
// owed one lowering.
constinit bool timer_period_raised = false;

// The feeders' wake event, opened or created beside the block with the
// block's default security; empty if it cannot be had (say the name belongs
// to another kind of object), and the thread then keeps the timer's pace.
win32::unique_handle open_wake_event()
{
    return win32::unique_handle(CreateEventA(nullptr, FALSE, FALSE, SHARED_BLOCK_WAKE_NAME));
}

// How the thread waits between passes: Sleep(1) (sliderTimer=0), the
// periodic timer (sliderTimer=1), or the timer and the wake event, whichever
// comes first (sliderWake=1). The event alone would lose the 1 ms pace on a
// busy machine, so it always comes with the timer.
struct pass_pacer {
    win32::unique_handle timer;
    win32::unique_handle wake;
    // The last pass was the wake's: the next waits for the timer (or sleeps)
    // only, so that an event that stays set (a manual-reset one made by
    // someone else) adds at most one pass per tick instead of a spin.
    bool woken = false;

    void wait()
    {
        if (!wake || woken) {
            woken = false;
            periodic_timer::wait_for_tick(timer.get());
            return;
        }
        DWORD result;
        if (timer) {
            HANDLE either[] = {timer.get(), wake.get()};
            result = WaitForMultipleObjects(2, either, FALSE, 1000);
        } else {
            result = WaitForSingleObject(wake.get(), 1);
        }
        woken = result == (timer ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0);
        if (result == WAIT_FAILED) {
            Sleep(1);
        }
    }
};

unsigned __stdcall slider_thread_main(void *argument)
{
    slider_thread_id.store(GetCurrentThreadId(), std::memory_order_release);
    auto callback = reinterpret_cast<chuni_io_slider_callback_t>(argument);
    uint8_t pressures[SHARED_BLOCK_SLIDER_CELLS] = {};
    // The thread's own: made before its first pass, closed after its last.
    pass_pacer pacer;
    bool wake = io_config.slider_wake;
    if (io_config.slider_timer || wake) {
        pacer.timer = periodic_timer::start_1ms_timer();
    }
    if (wake) {
        pacer.wake = open_wake_event();
    }

    while (!slider_stop.load(std::memory_order_acquire)) {
        shared_block *block = shared_buffer.load(std::memory_order_acquire);
        if (block != nullptr) {
            load_block_bytes(block->slider_pressure, pressures, sizeof pressures);
        }
        callback(pressures);
        pacer.wait();
    }
    return 0;
}

bool on_slider_thread()
{
    return slider_thread_id.load(std::memory_order_acquire) == GetCurrentThreadId();
}

void raise_timer_period()
{
    timer_period_raised = timer_resolution::raise_to_1ms();
}

void lower_timer_period()
{
    if (timer_period_raised) {
        timer_resolution::lower_from_1ms();
        timer_period_raised = false;
    }
}

// Stops the thread, if it has not been asked already, waits for its end and
// resets every piece of its state, so the next start begins clean.
void finish_slider_thread()
{
    slider_stop.store(true, std::memory_order_release);
    win32::unique_handle thread(std::exchange(slider_thread, nullptr));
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
    store_block_bytes(block->slider_leds, leds, sizeof block->slider_leds);
}

extern "C" HRESULT chuni_io_led_init()
{
    return S_OK;
}

extern "C" void chuni_io_led_set_colors(uint8_t, uint8_t *)
{
}
