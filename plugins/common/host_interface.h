/* The two interfaces through which the host loader calls the plug-ins: the
 * game I/O interface (deckgate) and the card-reader interface (cardgate).
 * The host binds these names undecorated, with the C calling convention.
 * Each export is declared here once and defined against this declaration
 * with extern "C", so a definition whose signature drifts is a compile error
 * rather than a new, mangled overload. */
#ifndef KESTROVA_HOST_INTERFACE_H
#define KESTROVA_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include <windows.h>

extern "C" {

/* The host's slider callback: 32 cell pressures, cell 0 first, for reading only.
 * Called on deckgate's slider polling thread, never on the host's own. */
using chuni_io_slider_callback_t = void (*)(const uint8_t *pressures);

/* Game I/O interface. */
uint16_t chuni_io_get_api_version();
HRESULT chuni_io_jvs_init();
void chuni_io_jvs_poll(uint8_t *buttons_out, uint8_t *ir_out);
void chuni_io_jvs_read_coin_counter(uint16_t *coins_out);
HRESULT chuni_io_slider_init();
void chuni_io_slider_start(chuni_io_slider_callback_t callback);
void chuni_io_slider_stop();
void chuni_io_slider_set_leds(const uint8_t *leds);
HRESULT chuni_io_led_init();
void chuni_io_led_set_colors(uint8_t board, uint8_t *rgb);

/* Card-reader interface. */
uint16_t aime_io_get_api_version();
HRESULT aime_io_init();
HRESULT aime_io_nfc_poll(uint8_t unit_index);
HRESULT aime_io_nfc_get_aime_id(uint8_t unit_index, uint8_t *luid, size_t luid_size);
HRESULT aime_io_nfc_get_felica_id(uint8_t unit_index, uint64_t *IDm);
void aime_io_led_set_color(uint8_t unit_index, uint8_t r, uint8_t g, uint8_t b);
}

/* The interface versions that the version exports report. */
constexpr uint16_t CHUNI_IO_API_VERSION = 0x0102;
constexpr uint16_t AIME_IO_API_VERSION = 0x0100;

/* The sizes of the IDs that the card-reader fetches hand over. */
constexpr size_t AIME_ID_BYTES = 10;
constexpr size_t FELICA_IDM_BYTES = 8;

#endif
