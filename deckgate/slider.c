/* The slider polling thread, which hands the block's 32 cell pressures to the
 * host's callback about once a millisecond, and the LED hand-off to the feeder. */
#include <process.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <string.h>
#include <windows.h>

#include "host_interface.h"
#include "shared_buffer.h"

/* Handle of the running slider polling thread; null when none runs. */
static HANDLE slider_thread;

/* Stop request: set by chuni_io_slider_stop, read at the top of every pass. */
static atomic_bool slider_stop;

/* The process's timer resolution was raised to 1 ms for the running thread;
 * without it Sleep(1) lasts a whole 15.6 ms timer tick on current Windows. */
static bool timer_period_raised;

static unsigned __stdcall slider_thread_main(void *argument)
{
    chuni_io_slider_callback_t callback = (chuni_io_slider_callback_t)argument;
    uint8_t pressures[SHARED_BLOCK_SLIDER_CELLS] = {0};

    while (!atomic_load(&slider_stop)) {
        struct shared_block *block = shared_buffer;
        if (block != NULL) {
            memcpy(pressures, block->slider_pressure, sizeof pressures);
        }
        callback(pressures);
        Sleep(1);
    }
    return 0;
}

HRESULT chuni_io_slider_init(void)
{
    return S_OK;
}

void chuni_io_slider_start(chuni_io_slider_callback_t callback)
{
    if (slider_thread != NULL || callback == NULL) {
        return;
    }

    slider_thread = (HANDLE)_beginthreadex(NULL, 0, slider_thread_main, (void *)callback, 0, NULL);
    if (slider_thread != NULL) {
        timer_period_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

void chuni_io_slider_stop(void)
{
    if (slider_thread == NULL) {
        return;
    }

    atomic_store(&slider_stop, true);
    WaitForSingleObject(slider_thread, INFINITE);
    CloseHandle(slider_thread);

    if (timer_period_raised) {
        timeEndPeriod(1);
        timer_period_raised = false;
    }

    slider_thread = NULL;
    atomic_store(&slider_stop, false);
}

void chuni_io_slider_set_leds(const uint8_t *leds)
{
    struct shared_block *block = shared_buffer;
    if (block == NULL || leds == NULL) {
        return;
    }
    memcpy(block->slider_leds, leds, sizeof block->slider_leds);
}

HRESULT chuni_io_led_init(void)
{
    return S_OK;
}

void chuni_io_led_set_colors(uint8_t board, uint8_t *rgb)
{
    (void)board;
    (void)rgb;
}
