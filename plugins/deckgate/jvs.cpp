// The operator buttons, the IR beams and the coin counter, from the shared
// block when the feeder reports them there, or from the keyboard.
#include <windows.h>

#include "block_access.h"
#include "config.h"
#include "display_request.h"
#include "game_buttons.h"
#include "host_interface.h"
#include "shared_buffer.h"

namespace {

constexpr uint8_t IR_LEVEL_MAX = SHARED_BLOCK_BEAMS;

// Coins counted since the library was loaded; wraps after 65535.
constinit uint16_t coin_count = 0;

// The coin key was active at its most recent query.
constinit bool coin_key_down = false;

// Beams, from bit 0 up, that the IR key holds blocked: 0 to 6.
constinit uint8_t air_level = 0;

// Any bit of the key state counts, bit 0 ("pressed since the last query")
// included, so a tap shorter than one poll is not missed.
bool key_active(uint8_t vk)
{
    return GetAsyncKeyState(vk) != 0;
}

void poll_ir_key_level()
{
    if (key_active(io_config.ir)) {
        if (air_level < IR_LEVEL_MAX) {
            air_level++;
        }
    } else if (air_level > 0) {
        air_level--;
    }
}

}  // namespace

extern "C" uint16_t chuni_io_get_api_version()
{
    return CHUNI_IO_API_VERSION;
}

extern "C" HRESULT chuni_io_jvs_init()
{
    load_io_config(&io_config, L".\\segatools.ini");
    map_shared_buffer();
    keep_display_on();
    return S_OK;
}

extern "C" void chuni_io_jvs_poll(uint8_t *buttons_out, uint8_t *ir_out)
{
    shared_block *block = shared_buffer.load(std::memory_order_acquire);

    if ((block != nullptr && load_block_byte(block->test_pressed) != 0) || key_active(io_config.test)) {
        *buttons_out |= GAME_BUTTON_TEST;
    }
    if ((block != nullptr && load_block_byte(block->service_pressed) != 0) || key_active(io_config.service)) {
        *buttons_out |= GAME_BUTTON_SERVICE;
    }

    poll_ir_key_level();
    for (int beam = 0; beam < air_level; beam++) {
        *ir_out |= static_cast<uint8_t>(1u << beam);
    }

    if (block != nullptr) {
        // The feeder's beams are numbered with each neighbouring pair swapped.
        for (int beam = 0; beam < SHARED_BLOCK_BEAMS; beam++) {
            if (load_block_byte(block->ir_blocked[beam]) != 0) {
                *ir_out |= static_cast<uint8_t>(1u << (beam ^ 1));
            }
        }
    }
}

extern "C" void chuni_io_jvs_read_coin_counter(uint16_t *coins_out)
{
    if (coins_out == nullptr) {
        return;
    }

    shared_block *block = shared_buffer.load(std::memory_order_acquire);
    // Taken in one exchange: a coin posted while this one is taken stays
    // pending for the next read instead of being lost.
    if (block != nullptr && take_one_shot(block->coin_pending)) {
        coin_count++;
    } else if (!key_active(io_config.coin)) {
        coin_key_down = false;
    } else if (!coin_key_down) {
        coin_key_down = true;
        coin_count++;
    }

    *coins_out = coin_count;
}
