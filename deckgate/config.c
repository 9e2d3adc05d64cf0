/*
 * Fills the key bindings from an INI file's io3 section, with a default for each missing entry.
 */
#include "config.h"

#include <windows.h>

#include "always_assert.h"

void load_io_config(struct io_config *cfg, const wchar_t *filename)
{
    ALWAYS_ASSERT(cfg != NULL);
    ALWAYS_ASSERT(filename != NULL);

    /* Digit keys have their character as virtual-key code, so '1' is 49. The cast keeps the low 8
       bits: 256 becomes 0. */
    cfg->test = (uint8_t)GetPrivateProfileIntW(L"io3", L"test", '1', filename);
    cfg->service = (uint8_t)GetPrivateProfileIntW(L"io3", L"service", '2', filename);
    cfg->coin = (uint8_t)GetPrivateProfileIntW(L"io3", L"coin", '3', filename);
    cfg->ir = (uint8_t)GetPrivateProfileIntW(L"io3", L"ir", VK_SPACE, filename);
}
