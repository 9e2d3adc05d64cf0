// cardgate as the host loader sees it: a fresh load of the built DLL with
// every export bound by name.
#pragma once

#include <array>
#include <optional>

#include "host_interface.h"
#include "plugin_library.h"

struct CardgateHost {
    PluginLibrary library{L"cardgate.dll"};
    decltype(&aime_io_get_api_version) get_api_version = BIND_EXPORT(library, aime_io_get_api_version);
    decltype(&aime_io_init) init = BIND_EXPORT(library, aime_io_init);
    decltype(&aime_io_nfc_poll) poll = BIND_EXPORT(library, aime_io_nfc_poll);
    decltype(&aime_io_nfc_get_aime_id) get_aime_id = BIND_EXPORT(library, aime_io_nfc_get_aime_id);
    decltype(&aime_io_nfc_get_felica_id) get_felica_id = BIND_EXPORT(library, aime_io_nfc_get_felica_id);
    decltype(&aime_io_led_set_color) led_set_color = BIND_EXPORT(library, aime_io_led_set_color);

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
