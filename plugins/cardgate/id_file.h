/* The card ID files: hex digit pairs, two per byte, in byte order, with or
 * without white space between the bytes; plain text, UTF-8 with or without
 * a byte-order mark, or UTF-16 with its mark. */
#ifndef CARDGATE_ID_FILE_H
#define CARDGATE_ID_FILE_H

#include <stdint.h>
#include <wchar.h>

#include <span>

#include "id_file_target.h"

/* What reading an ID file gave. Only missing, empty and malformed files may
 * be replaced by a new ID: the others hold the player's card, or may. */
enum class id_reading {
    read,        /* all bytes */
    missing,     /* no file there (a folder counts as none) */
    empty,       /* a file of no bytes, logged as malformed: nothing to keep */
    malformed,   /* logged with the failing byte; those before it as read, the rest 0 */
    misspelled,  /* hex digits in a spelling the reader refuses; logged with what and where */
    unreadable,  /* a file there that cannot be read now (held, locked, no access); logged */
    not_a_file,  /* a device or a pipe, never read; logged */
};

/* A file larger than this holds no ID: it is malformed without being read. */
inline constexpr uint64_t ID_FILE_MOST_BYTES = 2u << 20;

/* Reads id.size() bytes from the ID file. Per byte: optional white space
 * (space, tab, line feed, carriage return), then one or two hex digits;
 * whatever follows the last byte is ignored, except that a run of digits
 * that holds the whole ID must be of even length. Any other character where
 * a byte should start makes the file malformed ("fscanf[i] failed: 0"), as
 * does its end ("-1"), unless the file holds the ID in a spelling the reader
 * refuses: a 0x prefix, separators such as '-' or ':', a vertical tab or
 * form feed, an odd run of digits ("'0x' at byte 0: write the ID as hex
 * digit pairs"). id is untouched unless the file opened. With quiet set,
 * nothing is logged. */
id_reading load_hex_id(const id_file_target &file, std::span<uint8_t> id, bool quiet = false);

/* True when the last part of path is a reserved device name (CON, PRN, AUX,
 * NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$), with or without an
 * extension: such a name opens a device wherever it stands, and opening or
 * reading one can block for good. */
bool names_a_device(const wchar_t *path);

#endif
