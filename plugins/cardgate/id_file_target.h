/* One ID file as a scan handles it, resolved once per scan: the names every
 * step opens, the line the log shows, and, when a new ID is to be stored,
 * the file's identity (its lock) and the file the new ID replaces. */
#ifndef CARDGATE_ID_FILE_TARGET_H
#define CARDGATE_ID_FILE_TARGET_H

#include <wchar.h>
#include <windows.h>

#include "id_file_name.h"
#include "log_path.h"

struct id_file_target {
    const wchar_t *path;                 /* the setting, as the player wrote it */
    char shown[LOG_PATH_BYTES];          /* path as the log shows it */
    bool named;                          /* false: no name the file calls accept (too long) */
    wchar_t name[ID_FILE_NAME_CHARS];    /* what the reads and the backup copy open */
    wchar_t lock_name[64];               /* the lock of the file itself, however path spells it */
    wchar_t replaced[ID_FILE_NAME_CHARS];   /* the file a new ID replaces: a link's target, not the link */
    wchar_t temporary[ID_FILE_NAME_CHARS];  /* beside replaced, unique to this process and thread */
};

/* Fills path, shown, named and name. */
void describe_id_file(const wchar_t *path, id_file_target &file);

/* Fills lock_name from the file's final path with every link resolved (or,
 * while the file is missing, its folder's), upper-cased, as Windows names
 * are case-blind: two spellings of one file share a lock. */
void identify_id_file(id_file_target &file);

/* Fills replaced and temporary. A missing file is created empty first,
 * through a link that dangles (so the link's target comes to exist), and
 * created says so, for the caller to remove it if the store fails. False,
 * with the error code, when the file cannot be made or resolved. */
bool resolve_replaced_file(id_file_target &file, bool &created, DWORD &error);

#endif
