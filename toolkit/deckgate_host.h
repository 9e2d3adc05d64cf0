// deckgate as the host loader sees it: a fresh load of the built DLL with
// every export bound by name. Unloading first stops a slider thread that a
// test left running, as a host must.
#pragma once

#include "interface_functions.h"
#include "plugin_library.h"

// The library is loaded before the exports are bound from it.
struct LoadedDeckgate {
    PluginLibrary library{L"deckgate.dll"};
};

struct DeckgateHost : LoadedDeckgate, GameIoFunctions {
    DeckgateHost() : GameIoFunctions(bind_game_io(library.module())) {}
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
