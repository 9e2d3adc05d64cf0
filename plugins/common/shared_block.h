/* The 150-byte named block where the plug-ins meet the input feeder.
 *
 * Every field is a byte or an array of bytes, so the layout has no padding and
 * no byte order, except the FeliCa IDm in card_id (byte 0 most significant).
 * Level bytes tell a lasting state and are never written by the plug-ins;
 * the two one-shot bytes are set by the feeder and written back to 0 by the
 * plug-in that takes the event. This header is C and C++, for the plug-ins,
 * the tools and the tests alike. */
#ifndef KESTROVA_SHARED_BLOCK_H
#define KESTROVA_SHARED_BLOCK_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#define SHARED_BLOCK_NAME "Local\\KESTROVA_SHARED_BUFFER"
#define SHARED_BLOCK_SIZE 150
/* An auto-reset event beside the block, in the same namespace with the same
 * default security: a feeder sets it after each write, so a slider thread
 * that waits on it sees the write at once. It exists only while deckgate runs
 * with sliderWake=1 (or a feeder keeps it open). */
#define SHARED_BLOCK_WAKE_NAME "Local\\KESTROVA_SHARED_BUFFER_WAKE"

#define SHARED_BLOCK_BEAMS 6
#define SHARED_BLOCK_SLIDER_CELLS 32
#define SHARED_BLOCK_LED_BYTES 96
#define SHARED_BLOCK_CARD_ID_BYTES 10

/* Values of card_kind. */
#define CARD_KIND_AIME 0
#define CARD_KIND_FELICA 1

struct shared_block {
    uint8_t ir_blocked[SHARED_BLOCK_BEAMS];             /* level: byte k non-zero, beam k blocked */
    uint8_t slider_pressure[SHARED_BLOCK_SLIDER_CELLS]; /* level: pressure of cell i, 0 to 255 */
    uint8_t slider_leds[SHARED_BLOCK_LED_BYTES];        /* deckgate's copy of the host's LED data */
    uint8_t test_pressed;                               /* level */
    uint8_t service_pressed;                            /* level */
    uint8_t coin_pending;                               /* one-shot, taken by deckgate */
    uint8_t card_scan_request;                          /* one-shot, taken by cardgate */
    uint8_t card_present;                               /* level */
    uint8_t card_kind;                                  /* level: CARD_KIND_AIME or CARD_KIND_FELICA */
    uint8_t card_id[SHARED_BLOCK_CARD_ID_BYTES];        /* level: Aime ID, or IDm in bytes 0 to 7 */
};

#define SHARED_BLOCK_FIELD_AT(field, offset)                                                                           \
    static_assert(offsetof(struct shared_block, field) == (offset), "offset of " #field)

SHARED_BLOCK_FIELD_AT(ir_blocked, 0);
SHARED_BLOCK_FIELD_AT(slider_pressure, 6);
SHARED_BLOCK_FIELD_AT(slider_leds, 38);
SHARED_BLOCK_FIELD_AT(test_pressed, 134);
SHARED_BLOCK_FIELD_AT(service_pressed, 135);
SHARED_BLOCK_FIELD_AT(coin_pending, 136);
SHARED_BLOCK_FIELD_AT(card_scan_request, 137);
SHARED_BLOCK_FIELD_AT(card_present, 138);
SHARED_BLOCK_FIELD_AT(card_kind, 139);
SHARED_BLOCK_FIELD_AT(card_id, 140);
static_assert(sizeof(struct shared_block) == SHARED_BLOCK_SIZE, "the block is 150 bytes");

#endif
