/* The operator buttons' bits in the byte that chuni_io_jvs_poll hands the
 * game: set by deckgate, read back by the stand-in host. */
#ifndef KESTROVA_GAME_BUTTONS_H
#define KESTROVA_GAME_BUTTONS_H

#include <stdint.h>

constexpr uint8_t GAME_BUTTON_TEST = 0x01;
constexpr uint8_t GAME_BUTTON_SERVICE = 0x02;

#endif
