/* A triggered scan of one ID file: read it, and when it gives no ID and
 * generation is on, keep the player's file and store a new ID in it. */
#ifndef CARDGATE_ID_SCAN_H
#define CARDGATE_ID_SCAN_H

#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include <span>

enum class id_kind { aime, felica };

/* S_OK: an ID, read or generated, is in id. S_FALSE: none, with generation
 * off (the reason, if any, is logged). E_FAIL: none, with generation on: the
 * player's file could not be kept, the new ID could not be stored, the path
 * names no file, or another process held the file for too long. Reading,
 * keeping and generating happen as one step across processes, so two hosts
 * scanning the same file at once end with one ID, the one the file holds. */
HRESULT scan_id_file(const wchar_t *path, std::span<uint8_t> id, bool generate, id_kind kind);

#endif
