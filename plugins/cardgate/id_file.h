/* Looking at a card ID file: what stands at its name, and the ID its text
 * holds (see id_text.h for the text's rules). Nothing is logged here: the
 * look says what it found, and the scan says it. */
#ifndef CARDGATE_ID_FILE_H
#define CARDGATE_ID_FILE_H

#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include <span>

#include "id_file_target.h"
#include "id_text.h"

/* What reading an ID file gave. Only missing, empty and malformed files may
 * give way to a new ID: the others hold the player's card, or may. missing
 * is 0, so that the looks kept in file-scope state start all zero and take
 * no room in the DLL. */
enum class id_reading {
    missing,    /* no file there (a folder counts as none; state.folder says so) */
    read,       /* all bytes */
    empty,      /* a file of no bytes: nothing to keep */
    malformed,  /* fault.text says where; or fault.far_too_large */
    misspelled, /* hex digits in a spelling the reader refuses; fault.text says what and where */
    unreadable, /* a file there that cannot be read now (held, locked, no access): fault.error */
    not_a_file, /* a device or a pipe, never read */
};

/* The coarsest tick of file times a file system keeps (FAT's 2 s; ext2 1 s,
 * exFAT 10 ms, NTFS and ext4 100 ns or finer). */
inline constexpr int64_t ID_FILE_TIME_TICK_MS = 2000;

/* A file larger than this holds no ID: it is malformed without being read. */
inline constexpr uint64_t ID_FILE_MOST_BYTES = 2u << 20;

/* What stands at the name, as far as telling one look from the next goes:
 * its times of creation, last write and last change (a file moved or copied
 * into place is created or changed then, whatever last-write time it keeps),
 * its size and its names. Without the volume and file index, which Wine
 * takes a third of a millisecond to tell. */
struct id_file_state {
    bool present = false; /* a file opened */
    bool folder = false;  /* a folder stands there */
    int64_t created = 0, written = 0, changed = 0;
    uint64_t size = 0;
    DWORD names = 0; /* hard links */
};

bool same_state(const id_file_state &a, const id_file_state &b);

struct id_file_fault {
    id_text_fault text;
    DWORD error = 0;     /* unreadable: the system's error code */
    bool moving = false; /* unreadable: gone and back at every open, saved by delete and rename */
    bool far_too_large = false;
};

struct id_file_look {
    id_reading reading = id_reading::missing;
    id_file_fault fault;
    id_file_state state;
};

/* What a look at a large file learned, kept so that the next look at the
 * same file (same times, size and names) need not read it again: a poll's
 * cost does not grow with a file's size. Kept only for a file last written
 * longer ago than ID_FILE_TIME_TICK_MS: where times are coarse, a rewrite
 * within the same tick keeps them all, so a file cached in its own tick is
 * read again next time. */
struct id_look_memory {
    bool kept = false;
    id_file_look look;
    uint8_t id[16] = {};
};

/* The folder that holds the ID file, by the name the reads open: present
 * when a folder stands there, with its times of creation and last write
 * (which changes as names come and go in it); `changed` holds its
 * attributes. */
id_file_state look_at_folder(const id_file_target &file);

/* Looks at the ID file and reads id.size() bytes from it. id is untouched
 * unless a file opened. */
id_file_look look_at_id_file(const id_file_target &file, std::span<uint8_t> id, id_look_memory &memory);

/* Reads the file that handle has open from its start, as look_at_id_file
 * does, without asking the memory. */
id_file_look read_open_id_file(HANDLE handle, std::span<uint8_t> id);

/* True when the last part of path is a reserved device name (CON, PRN, AUX,
 * NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), with or without an
 * extension: such a name opens a device wherever it stands, and opening or
 * reading one can block for good. */
bool names_a_device(const wchar_t *path);

#endif
