/* A triggered scan of one ID file: read it, and when it holds no ID and
 * generation is on, put a new ID in its place without ever losing the
 * player's file. */
#ifndef CARDGATE_ID_SCAN_H
#define CARDGATE_ID_SCAN_H

#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include <span>

enum class id_kind { aime, felica };

/* How long a scan that would put a new ID in a file's place watches it
 * first, looking about every millisecond. Programs that save a file in
 * place, in chunks, or by deleting and renaming show a missing, empty or
 * short file for a few milliseconds at most between their steps (about 2 ms
 * measured for delete and rename under Wine), and a writer the system parks
 * in between waits out a scheduler tick of 15.6 ms; 20 ms covers both, and is
 * paid only on the rare poll that found no ID with generation on. A state it
 * judged that gave no new ID (a held file, a read-only folder, a full disk)
 * is tried again on later polls without the watch, until the file or its
 * folder changes or a second has passed; a missing folder is never watched. */
inline constexpr DWORD ID_FILE_RELOOK_MS = 20;

/* S_OK: an ID, read or generated, is in id. S_FALSE: none this scan, for a
 * reason that is logged if it is one: generation is off; the file cannot be
 * read now; it holds an ID in a spelling the reader refuses; it kept changing
 * while looked at. E_FAIL: none, with generation on: the player's file could
 * not be moved aside, no ID could be drawn or stored, its folder is missing,
 * or the path names no file. A new ID is made only for a file that is
 * missing, empty or malformed, and stays so, unchanged, for ID_FILE_RELOOK_MS
 * (or stood so when that watch last judged it). */
HRESULT scan_id_file(const wchar_t *path, std::span<uint8_t> id, bool generate, id_kind kind);

#endif
