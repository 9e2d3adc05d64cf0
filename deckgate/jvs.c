/* The operator buttons, the IR beams and the coin counter, from the shared
 * block when the feeder reports them there, or from the keyboard. */
#include <windows.h>

#include "config.h"
#include "host_interface.h"
#include "shared_buffer.h"

#define BUTTON_TEST 0x01
#define BUTTON_SERVICE 0x02
#define IR_LEVEL_MAX SHARED_BLOCK_BEAMS

/* Settings; all zero until chuni_io_jvs_init. */
static struct io_config io_config;

/* Coins counted since the library was loaded; wraps after 65535. */
static uint16_t coin_count;

/* The coin key was active at its most recent query. */
static BOOL coin_key_down;

/* Beams, from bit 0 up, that the IR key holds blocked: 0 to 6. */
static uint8_t air_level;

uint16_t chuni_io_get_api_version(void)
{
    return 0x0102;
}

HRESULT chuni_io_jvs_init(void)
{
    load_io_config(&io_config, L".\\segatools.ini");
    map_shared_buffer();
    return S_OK;
}

/* Any bit of the key state counts, bit 0 ("pressed since the last query")
 * included, so a tap shorter than one poll is not missed. */
static BOOL key_active(uint8_t vk)
{
    return GetAsyncKeyState(vk) != 0;
}

static void poll_ir_key_level(void)
{
    if (key_active(io_config.ir)) {
        if (air_level < IR_LEVEL_MAX) {
            air_level++;
        }
    } else if (air_level > 0) {
        air_level--;
    }
}

void chuni_io_jvs_poll(uint8_t *buttons_out, uint8_t *ir_out)
{
    struct shared_block *block = shared_buffer;

    if ((block != NULL && block->test_pressed) || key_active(io_config.test)) {
        *buttons_out |= BUTTON_TEST;
    }
    if ((block != NULL && block->service_pressed) || key_active(io_config.service)) {
        *buttons_out |= BUTTON_SERVICE;
    }

    poll_ir_key_level();
    for (int beam = 0; beam < air_level; beam++) {
        *ir_out |= (uint8_t)(1u << beam);
    }

    if (block != NULL) {
        /* The feeder's beams are numbered with each neighbouring pair swapped. */
        for (int beam = 0; beam < SHARED_BLOCK_BEAMS; beam++) {
            if (block->ir_blocked[beam]) {
                *ir_out |= (uint8_t)(1u << (beam ^ 1));
            }
        }
    }
}

void chuni_io_jvs_read_coin_counter(uint16_t *coins_out)
{
    if (coins_out == NULL) {
        return;
    }

    struct shared_block *block = shared_buffer;
    if (block != NULL && block->coin_pending) {
        coin_count++;
        block->coin_pending = 0;
    } else if (!key_active(io_config.coin)) {
        coin_key_down = FALSE;
    } else if (!coin_key_down) {
        coin_key_down = TRUE;
        coin_count++;
    }

    *coins_out = coin_count;
}
