// Every export of a plug-in interface, bound by its undecorated name from a
// loaded DLL: the one binding list that the stand-in host and the test hosts
// share. Each member has the type of the export's declaration.
#pragma once

#include <windows.h>

#include "host_interface.h"
#include "plugin_exports.h"

struct GameIoFunctions {
    decltype(&chuni_io_get_api_version) get_api_version;
    decltype(&chuni_io_jvs_init) jvs_init;
    decltype(&chuni_io_jvs_poll) jvs_poll;
    decltype(&chuni_io_jvs_read_coin_counter) read_coin_counter;
    decltype(&chuni_io_slider_init) slider_init;
    decltype(&chuni_io_slider_start) slider_start;
    decltype(&chuni_io_slider_stop) slider_stop;
    decltype(&chuni_io_slider_set_leds) slider_set_leds;
    decltype(&chuni_io_led_init) led_init;
    decltype(&chuni_io_led_set_colors) led_set_colors;
};

struct CardReaderFunctions {
    decltype(&aime_io_get_api_version) get_api_version;
    decltype(&aime_io_init) init;
    decltype(&aime_io_nfc_poll) poll;
    decltype(&aime_io_nfc_get_aime_id) get_aime_id;
    decltype(&aime_io_nfc_get_felica_id) get_felica_id;
    decltype(&aime_io_led_set_color) led_set_color;
};

// One member per export that the .def file lists.
static_assert(sizeof(GameIoFunctions) == GAME_IO_EXPORTS.size() * sizeof(void (*)()));
static_assert(sizeof(CardReaderFunctions) == CARD_READER_EXPORTS.size() * sizeof(void (*)()));

// Throw std::runtime_error naming the first export that is missing.
GameIoFunctions bind_game_io(HMODULE module);
CardReaderFunctions bind_card_reader(HMODULE module);
