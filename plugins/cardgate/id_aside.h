/* Moving a malformed ID file aside, whole, under a backup name of its own,
 * so that a player's file is never lost to a generated ID. */
#ifndef CARDGATE_ID_ASIDE_H
#define CARDGATE_ID_ASIDE_H

#include <windows.h>

#include "id_file_name.h"
#include "id_file_target.h"

/* The backup names of an ID file: path + ".bak", then ".bak1" to ".bak9". */
inline constexpr int ID_BACKUP_NAMES = 10;

/* ".bak", ".bak1" ... ".bak9". */
void backup_suffix(int index, wchar_t (&suffix)[6]);

/* The first backup name nothing stands at now; NO_FREE_BACKUP when all are
 * taken, BACKUP_NAME_TOO_LONG when the names cannot be built. */
inline constexpr int NO_FREE_BACKUP = -1;
inline constexpr int BACKUP_NAME_TOO_LONG = -2;
int first_free_backup(const id_file_target &file);

/* Logs why first_free_backup gave no name. */
void log_no_backup(const id_file_target &file, int problem);

/* Moves the file that handle has open (opened with DELETE access) to the
 * first backup name free at the moment of the move, which fails when
 * something stands there, so two hosts can never move one file under one
 * name, nor a file over a backup. The index of the name, or -1, logged. */
int move_aside(const id_file_target &file, HANDLE handle);

/* Moves the file that handle has open back to final_path, unless something
 * stands there by now. */
bool move_back(HANDLE handle, const wchar_t *final_path);

/* Logs that the file cannot be moved aside (under the first free name) now. */
void log_cannot_move_aside(const id_file_target &file, DWORD error);

/* Logs that the file was moved aside under backup `index`. */
void log_moved_aside(const id_file_target &file, int index);

#endif
