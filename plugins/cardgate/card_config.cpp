#include "card_config.h"

#include <windows.h>

#include "always_assert.h"
#include "cardgate_lines.h"
#include "debug_log.h"

void load_card_config(card_settings *cfg, const wchar_t *filename)
{
    // NULL, not nullptr: the failure message quotes the check as written.
    ALWAYS_ASSERT(cfg != NULL);
    ALWAYS_ASSERT(filename != NULL);

    // A longer value arrives cut to CARD_PATH_CHARS - 1 characters.
    GetPrivateProfileStringW(L"aime", L"aimePath", L"DEVICE\\aime.txt", cfg->aime_path, CARD_PATH_CHARS, filename);
    GetPrivateProfileStringW(L"aime", L"felicaPath", L"DEVICE\\felica.txt", cfg->felica_path, CARD_PATH_CHARS,
                             filename);
    debug_print(LINE_FELICA_PATH_ERROR, GetLastError());

    cfg->felica_gen = GetPrivateProfileIntW(L"aime", L"felicaGen", 0, filename) != 0;
    cfg->aime_gen = GetPrivateProfileIntW(L"aime", L"aimeGen", 1, filename) != 0;
    cfg->scan = static_cast<uint8_t>(GetPrivateProfileIntW(L"aime", L"scan", VK_RETURN, filename));
}
