#include "interface_functions.h"

#include "export_binding.h"

// Each name is the declared export's, so a misspelt one does not compile.
#define BOUND(module, name) required_export<decltype(&name)>(module, #name)

GameIoFunctions bind_game_io(HMODULE module)
{
    // Members are filled by position, so this order must follow the struct's; swapping two exports
    // of the same type would still compile.
    return {
        BOUND(module, chuni_io_get_api_version), BOUND(module, chuni_io_jvs_init),
        BOUND(module, chuni_io_jvs_poll),        BOUND(module, chuni_io_jvs_read_coin_counter),
        BOUND(module, chuni_io_slider_init),     BOUND(module, chuni_io_slider_start),
        BOUND(module, chuni_io_slider_stop),     BOUND(module, chuni_io_slider_set_leds),
        BOUND(module, chuni_io_led_init),        BOUND(module, chuni_io_led_set_colors),
    };
}

CardReaderFunctions bind_card_reader(HMODULE module)
{
    return {
        BOUND(module, aime_io_get_api_version),   BOUND(module, aime_io_init),
        BOUND(module, aime_io_nfc_poll),          BOUND(module, aime_io_nfc_get_aime_id),
        BOUND(module, aime_io_nfc_get_felica_id), BOUND(module, aime_io_led_set_color),
    };
}
