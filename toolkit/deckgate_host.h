// deckgate as the host loader sees it: a fresh load of the built DLL with
// every export bound by name. Unloading first stops a slider thread that a
// test left running, as a host must.
#pragma once

#include "host_interface.h"
#include "plugin_library.h"

struct DeckgateHost {
    PluginLibrary library{L"deckgate.dll"};
    decltype(&chuni_io_get_api_version) get_api_version = BIND_EXPORT(library, chuni_io_get_api_version);
    decltype(&chuni_io_jvs_init) jvs_init = BIND_EXPORT(library, chuni_io_jvs_init);
    decltype(&chuni_io_jvs_poll) jvs_poll = BIND_EXPORT(library, chuni_io_jvs_poll);
    decltype(&chuni_io_jvs_read_coin_counter) read_coin_counter = BIND_EXPORT(library, chuni_io_jvs_read_coin_counter);
    decltype(&chuni_io_slider_init) slider_init = BIND_EXPORT(library, chuni_io_slider_init);
    decltype(&chuni_io_slider_start) slider_start = BIND_EXPORT(library, chuni_io_slider_start);
    decltype(&chuni_io_slider_stop) slider_stop = BIND_EXPORT(library, chuni_io_slider_stop);
    decltype(&chuni_io_slider_set_leds) slider_set_leds = BIND_EXPORT(library, chuni_io_slider_set_leds);
    decltype(&chuni_io_led_init) led_init = BIND_EXPORT(library, chuni_io_led_init);
    decltype(&chuni_io_led_set_colors) led_set_colors = BIND_EXPORT(library, chuni_io_led_set_colors);

    ~DeckgateHost() { slider_stop(); }

    struct PollResult {
        uint8_t buttons;
        uint8_t ir;
    };
    // One chuni_io_jvs_poll into bytes that start as given.
    PollResult poll(uint8_t buttons = 0, uint8_t ir = 0) const
    {
        jvs_poll(&buttons, &ir);
        return {buttons, ir};
    }
    uint16_t coins() const
    {
        uint16_t count = 0xDEAD;
        read_coin_counter(&count);
        return count;
    }
};
