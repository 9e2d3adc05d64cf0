// Cost of cardgate's card poll with no card and no trigger, and of the two
// fetches after a poll that found a card, each beside its platform floor.
#include <windows.h>

#include <cstring>

#include "block_writer.h"
#include "call_cost.h"
#include "cardgate_host.h"
#include "feeder_block.h"
#include "figure_row.h"
#include "sample_cards.h"

// The default scan key of section "aime"; the benchmark runs without a settings file.
constexpr int KEY_SCAN = VK_RETURN;

int main()
{
    FeederBlock feeder;
    CardgateHost cardgate;
    cardgate.init();

    HRESULT poll_result = S_OK;
    CallCost poll = compare_call_costs(
        [&] { poll_result |= cardgate.poll(0); },
        [] { GetAsyncKeyState(KEY_SCAN); });
    print_row(poll_cost_row("aime_io_nfc_poll (no card or trigger)", poll, "1 GetAsyncKeyState call"));
    if (poll_result != S_OK || cardgate.aime_id() || cardgate.felica_id()) {
        std::fprintf(stderr, "cardgate_poll_bench: the idle poll found a card\n");
    }

    // The fetches are timed on their copying path: a card is ready.
    write_card(*feeder, CARD_KIND_AIME, SAMPLE_AIME_ID);
    cardgate.poll(0);

    uint8_t luid[AIME_ID_BYTES];
    HRESULT fetch_result = S_OK;
    CallCost aime = compare_call_costs(
        [&] { fetch_result |= cardgate.get_aime_id(0, luid, sizeof luid); },
        [&] { cardgate.led_set_color(0, 1, 2, 3); });
    print_row(poll_cost_row("aime_io_nfc_get_aime_id (card ready)", aime, "an export that does nothing"));

    write_card(*feeder, CARD_KIND_FELICA, SAMPLE_AIME_ID);
    cardgate.poll(0);
    uint64_t idm = 0;
    CallCost felica = compare_call_costs(
        [&] { fetch_result |= cardgate.get_felica_id(0, &idm); },
        [&] { cardgate.led_set_color(0, 1, 2, 3); });
    print_row(poll_cost_row("aime_io_nfc_get_felica_id (card ready)", felica, "an export that does nothing"));
    if (fetch_result != S_OK) {
        std::fprintf(stderr, "cardgate_poll_bench: a fetch found no card\n");
    }

    remove_card(*feeder);
    return 0;
}
