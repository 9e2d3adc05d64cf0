/* The card ID files: hex digit pairs, two per byte, in byte order, with or
 * without white space between the bytes; plain text, UTF-8 with or without
 * a byte-order mark, or UTF-16 with its mark. */
#ifndef CARDGATE_ID_FILE_H
#define CARDGATE_ID_FILE_H

#include <stdint.h>
#include <wchar.h>

#include <span>

/* What reading an ID file gave. */
enum class id_reading {
    read,        /* all bytes */
    missing,     /* no file there (a folder counts as none) */
    unreadable,  /* a file there that cannot be opened for reading */
    malformed,   /* logged with the failing byte; those before it as read, the rest 0 */
    not_a_file,  /* a device or a pipe, never read; logged */
};

/* Reads id.size() bytes from the ID file at path. Per byte: optional white
 * space (space, tab, line feed, carriage return), then one or two hex digits;
 * whatever follows the last byte is ignored. Any other character where a byte
 * should start makes the file malformed ("fscanf[i] failed: 0"), as does its
 * end ("-1"); id is untouched unless the file opened. */
id_reading load_hex_id(const wchar_t *path, std::span<uint8_t> id);

/* True when a file (not a folder) stands at path, readable or not. */
bool id_file_exists(const wchar_t *path);

/* True when the last part of path is a reserved device name (CON, PRN, AUX,
 * NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), with or without an
 * extension: such a name opens a device wherever it stands, and opening or
 * reading one can block for good. */
bool names_a_device(const wchar_t *path);

#endif
