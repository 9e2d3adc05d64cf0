// Cost of deckgate's polled exports, each beside the platform calls it must
// make: the block is mapped, nothing is pressed and no coin is pending.
#include <windows.h>

#include <cstring>

#include "call_cost.h"
#include "deckgate_host.h"
#include "feeder_block.h"
#include "figure_row.h"

// The default keys of section "io3"; the benchmark runs without a settings file.
constexpr int KEY_TEST = '1';
constexpr int KEY_SERVICE = '2';
constexpr int KEY_COIN = '3';
constexpr int KEY_IR = VK_SPACE;

int main()
{
    FeederBlock feeder;
    DeckgateHost deckgate;
    deckgate.jvs_init();

    uint8_t buttons = 0, ir = 0;
    CallCost poll = compare_call_costs([&] { deckgate.jvs_poll(&buttons, &ir); },
                                       [] {
                                           GetAsyncKeyState(KEY_TEST);
                                           GetAsyncKeyState(KEY_SERVICE);
                                           GetAsyncKeyState(KEY_IR);
                                       });
    print_row(poll_cost_row("chuni_io_jvs_poll", poll, "3 GetAsyncKeyState calls"));

    uint16_t coins = 0;
    CallCost coin = compare_call_costs([&] { deckgate.read_coin_counter(&coins); }, [] { GetAsyncKeyState(KEY_COIN); });
    print_row(poll_cost_row("chuni_io_jvs_read_coin_counter", coin, "1 GetAsyncKeyState call"));

    uint8_t leds[SHARED_BLOCK_LED_BYTES];
    std::memset(leds, 0x5A, sizeof leds);
    uint8_t rgb[SHARED_BLOCK_LED_BYTES] = {};
    CallCost set_leds =
        compare_call_costs([&] { deckgate.slider_set_leds(leds); }, [&] { deckgate.led_set_colors(0, rgb); });
    print_row(poll_cost_row("chuni_io_slider_set_leds", set_leds, "an export that does nothing"));

    // A poll that saw a key or a beam would have measured another path.
    if (buttons != 0 || ir != 0 || coins != 0) {
        std::fprintf(stderr, "deckgate_poll_bench: input was active during the run (buttons %u, ir %u, coins %u)\n",
                     buttons, ir, coins);
    }
    return 0;
}
