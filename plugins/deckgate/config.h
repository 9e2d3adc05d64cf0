/* deckgate's one settings record and its loading: the keyboard keys that
 * stand in for the cabinet's inputs, and how the slider thread waits between
 * its passes. */
#ifndef DECKGATE_CONFIG_H
#define DECKGATE_CONFIG_H

#include <stdint.h>
#include <wchar.h>

/* Windows virtual-key codes, each the low 8 bits of its setting. */
struct io_settings {
    uint8_t test;
    uint8_t service;
    uint8_t coin;
    uint8_t ir;
    /* Not a key: on, the slider thread waits on a periodic 1 ms timer;
     * off, it sleeps 1 ms after every pass. */
    bool slider_timer;
    /* Not a key: on, the slider thread also waits on the feeders' wake event
     * (SHARED_BLOCK_WAKE_NAME), together with the periodic 1 ms timer. */
    bool slider_wake;
};

/* The settings that chuni_io_jvs_init loaded; all zero before. */
extern constinit io_settings io_config;

/* Fills cfg from section "io3" of the INI file filename; a missing file,
 * section or key gives that key's default. */
void load_io_config(io_settings *cfg, const wchar_t *filename);

#endif
