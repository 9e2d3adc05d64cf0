/* A triggered scan of one ID file: read it, and when it holds no ID and
 * generation is on, keep the player's file and store a new ID in it. */
#ifndef CARDGATE_ID_SCAN_H
#define CARDGATE_ID_SCAN_H

#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include <span>

enum class id_kind { aime, felica };

/* S_OK: an ID, read or generated, is in id. S_FALSE: none this scan, for a
 * reason that is logged if it is one: generation is off; the file cannot be
 * read now; it holds an ID in a spelling the reader refuses; another host is
 * storing a new ID in it (the next scan reads that one). E_FAIL: none, with
 * generation on: the player's file could not be kept, no ID could be drawn
 * or stored, or the path names no file. A new ID is generated only for a
 * file that is missing, empty or malformed, under the file's lock, which a
 * scan never waits for; reading takes no lock. */
HRESULT scan_id_file(const wchar_t *path, std::span<uint8_t> id, bool generate, id_kind kind);

#endif
