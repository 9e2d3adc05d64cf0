/* Random card IDs, drawn from the system's cryptographic random source: an
 * Aime ID is what a player's profile is keyed to, so it must be neither
 * guessable nor repeated. An ID is drawn before anything is kept or stored,
 * so a failing source touches no file. */
#ifndef CARDGATE_ID_GENERATOR_H
#define CARDGATE_ID_GENERATOR_H

#include <stdint.h>

#include <span>

/* A new Aime ID of 2 * id.size() uniform decimal digits, packed two per
 * byte, whose first digit is never 3. False, logged, when the random source
 * fails. */
bool draw_access_code(std::span<uint8_t> id);

/* A new FeliCa IDm of random bytes whose first byte is 0x00 to 0x0F. */
bool draw_felica_idm(std::span<uint8_t> id);

#endif
