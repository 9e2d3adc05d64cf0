// The slider polling thread, which hands the block's 32 cell pressures to the
// host's callback about once a millisecond, and the LED hand-off to the feeder.
#include <process.h>
#include <string.h>
#include <windows.h>

#include <atomic>

#include "host_interface.h"
#include "shared_buffer.h"

namespace {

// Handle of the running slider polling thread; null when none runs.
constinit HANDLE slider_thread = nullptr;

// Stop request: set by chuni_io_slider_stop, read at the top of every pass.
constinit std::atomic<bool> slider_stop{false};

// The process's timer resolution was raised to 1 ms for the running thread;
// without it Sleep(1) lasts a whole 15.6 ms timer tick on current Windows.
constinit bool timer_period_raised = false;

unsigned __stdcall slider_thread_main(void *argument)
{
    auto callback = reinterpret_cast<chuni_io_slider_callback_t>(argument);
    uint8_t pressures[SHARED_BLOCK_SLIDER_CELLS] = {};

    while (!slider_stop.load(std::memory_order_acquire)) {
        shared_block *block = shared_buffer.load(std::memory_order_acquire);
        if (block != nullptr) {
            memcpy(pressures, block->slider_pressure, sizeof pressures);
        }
        callback(pressures);
        Sleep(1);
    }
    return 0;
}

}  // namespace

extern "C" HRESULT chuni_io_slider_init()
{
    return S_OK;
}

extern "C" void chuni_io_slider_start(chuni_io_slider_callback_t callback)
{
    if (slider_thread != nullptr || callback == nullptr) {
        return;
    }

    slider_thread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, slider_thread_main, reinterpret_cast<void *>(callback), 0, nullptr));
    if (slider_thread != nullptr) {
        timer_period_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

extern "C" void chuni_io_slider_stop()
{
    if (slider_thread == nullptr) {
        return;
    }

    slider_stop.store(true, std::memory_order_release);
    WaitForSingleObject(slider_thread, INFINITE);
    CloseHandle(slider_thread);

    if (timer_period_raised) {
        timeEndPeriod(1);
        timer_period_raised = false;
    }

    slider_thread = nullptr;
    slider_stop.store(false, std::memory_order_release);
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
