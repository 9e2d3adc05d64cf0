/* A lock per ID file across processes: two hosts that reach one file, by one
 * spelling of its path or by two, must not both store a new ID in it. Only
 * storing takes it; reading needs none, as a file is only ever replaced whole. */
#ifndef CARDGATE_ID_FILE_LOCK_H
#define CARDGATE_ID_FILE_LOCK_H

#include "handle_owners.h"
#include "id_file_target.h"

/* Takes the lock named file.lock_name (see identify_id_file) if it is free
 * now; empty when another process holds it. Never waits: a poll runs on the
 * game's frame. A holder that died leaves the lock free. */
win32::held_mutex try_lock_id_file(const id_file_target &file);

#endif
