/* Random card IDs, drawn from the system's cryptographic random source: an
 * Aime ID is what a player's profile is keyed to, so it must be neither
 * guessable nor repeated. */
#ifndef CARDGATE_ID_GENERATOR_H
#define CARDGATE_ID_GENERATOR_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <windows.h>

/* A new Aime ID of 2 * nbytes uniform decimal digits, packed two per byte,
 * whose first digit is never 3; into bytes, then into the file at path.
 * E_FAIL, logged, when the random source fails or the file cannot be
 * written (then the file stays as it was). */
HRESULT generate_access_code(const wchar_t *path, uint8_t *bytes, size_t nbytes);

/* A new FeliCa IDm of nbytes random bytes whose first byte is 0x00 to 0x0F;
 * into bytes, then into the file at path, with the same results. */
HRESULT generate_felica_idm(const wchar_t *path, uint8_t *bytes, size_t nbytes);

#endif
