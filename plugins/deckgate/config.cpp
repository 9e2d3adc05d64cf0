#include "config.h"

#include <windows.h>

#include "always_assert.h"

constinit io_settings io_config = {};

void load_io_config(io_settings *cfg, const wchar_t *filename)
{
    // NULL, not nullptr: the failure message quotes the check as written.
    ALWAYS_ASSERT(cfg != NULL);
    ALWAYS_ASSERT(filename != NULL);

    // The default '1' is 0x31, also that digit key's virtual-key code.
    cfg->test = static_cast<uint8_t>(GetPrivateProfileIntW(L"io3", L"test", '1', filename));
    cfg->service = static_cast<uint8_t>(GetPrivateProfileIntW(L"io3", L"service", '2', filename));
    cfg->coin = static_cast<uint8_t>(GetPrivateProfileIntW(L"io3", L"coin", '3', filename));
    cfg->ir = static_cast<uint8_t>(GetPrivateProfileIntW(L"io3", L"ir", VK_SPACE, filename));
    cfg->slider_timer = GetPrivateProfileIntW(L"io3", L"sliderTimer", 0, filename) != 0;
    cfg->slider_wake = GetPrivateProfileIntW(L"io3", L"sliderWake", 0, filename) != 0;
}
