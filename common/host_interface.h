/* The two interfaces through which the host loader calls the plug-ins: the
 * game I/O interface (deckgate) and the card-reader interface (cardgate).
 * The host binds these names undecorated, with the C calling convention. */
#ifndef KESTROVA_HOST_INTERFACE_H
#define KESTROVA_HOST_INTERFACE_H

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host's slider callback: 32 cell pressures, cell 0 first, for reading only.
 * Called on deckgate's slider polling thread, never on the host's own. */
typedef void (*chuni_io_slider_callback_t)(const uint8_t *pressures);

/* Game I/O interface. */
uint16_t chuni_io_get_api_version(void);
HRESULT chuni_io_jvs_init(void);
void chuni_io_jvs_poll(uint8_t *buttons_out, uint8_t *ir_out);
void chuni_io_jvs_read_coin_counter(uint16_t *coins_out);
HRESULT chuni_io_slider_init(void);
void chuni_io_slider_start(chuni_io_slider_callback_t callback);
void chuni_io_slider_stop(void);
void chuni_io_slider_set_leds(const uint8_t *leds);
HRESULT chuni_io_led_init(void);
void chuni_io_led_set_colors(uint8_t board, uint8_t *rgb);

/* Card-reader interface. */
uint16_t aime_io_get_api_version(void);
HRESULT aime_io_init(void);
HRESULT aime_io_nfc_poll(uint8_t unit_index);
HRESULT aime_io_nfc_get_aime_id(uint8_t unit_index, uint8_t *luid, size_t luid_size);
HRESULT aime_io_nfc_get_felica_id(uint8_t unit_index, uint64_t *IDm);
void aime_io_led_set_color(uint8_t unit_index, uint8_t r, uint8_t g, uint8_t b);

#ifdef __cplusplus
}
#endif

#endif
