// cardgate as the host loader sees it: a fresh load of the built DLL with
// every export bound by name.
#pragma once

#include <array>
#include <optional>

#include "interface_functions.h"
#include "plugin_library.h"

// The library is loaded before the exports are bound from it.
struct LoadedCardgate {
    PluginLibrary library{L"cardgate.dll"};
};

struct CardgateHost : LoadedCardgate, CardReaderFunctions {
    CardgateHost() : CardReaderFunctions(bind_card_reader(library.module())) {}

    using AimeId = std::array<uint8_t, AIME_ID_BYTES>;

    // The host's fetches after a poll: the ID when S_OK, nothing when S_FALSE.
    std::optional<AimeId> aime_id() const
    {
        AimeId id;
        id.fill(0xCC);
        HRESULT result = get_aime_id(0, id.data(), id.size());
        if (result == S_FALSE) return std::nullopt;
        if (result != S_OK) throw std::runtime_error("unexpected result of the Aime fetch");
        return id;
    }
    std::optional<uint64_t> felica_id() const
    {
        uint64_t id = 0xCCCCCCCCCCCCCCCCull;
        HRESULT result = get_felica_id(0, &id);
        if (result == S_FALSE) return std::nullopt;
        if (result != S_OK) throw std::runtime_error("unexpected result of the FeliCa fetch");
        return id;
    }
};
