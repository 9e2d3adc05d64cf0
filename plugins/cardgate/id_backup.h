/* Copies of players' ID files that a generated ID is about to replace. */
#ifndef CARDGATE_ID_BACKUP_H
#define CARDGATE_ID_BACKUP_H

#include <windows.h>

#include "id_file_target.h"

/* The backup names of an ID file: path + ".bak", then ".bak1" to ".bak9". */
inline constexpr int ID_BACKUP_NAMES = 10;

/* Keeps a copy of the ID file (state says why it gave no ID: "malformed")
 * under the first free backup name, so a player's
 * file is never lost to a generated ID; a backup never replaces another. A
 * backup that already holds the same contents serves as the copy. S_OK once
 * the copy exists; E_FAIL, with the file left as it is, when the copy cannot
 * be written or every name is taken. Logs one line either way. */
HRESULT keep_id_file_backup(const id_file_target &file, const char *state);

#endif
