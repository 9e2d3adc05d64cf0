/* cardgate's settings: where the ID files are, whether to generate IDs, and
 * the scan key. */
#ifndef CARDGATE_CARD_CONFIG_H
#define CARDGATE_CARD_CONFIG_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

/* Size of a path setting in wide characters, its NUL included. */
inline constexpr size_t CARD_PATH_CHARS = 260;

struct card_settings {
    wchar_t aime_path[CARD_PATH_CHARS];
    wchar_t felica_path[CARD_PATH_CHARS];
    bool felica_gen;
    bool aime_gen;
    uint8_t scan;
};

/* Fills cfg from section "aime" of the INI file filename; a missing file,
 * section or key gives that key's default. Logs the error code that reading
 * the FeliCa path left behind. */
void load_card_config(card_settings *cfg, const wchar_t *filename);

#endif
