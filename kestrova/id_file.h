/* The card ID files: hex digit pairs, two per byte, in byte order, with or
 * without white space between the bytes. */
#ifndef CARDGATE_ID_FILE_H
#define CARDGATE_ID_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include <span>

/* Reads nbytes bytes from the file at path. S_OK: all read. S_FALSE: the file
 * cannot be opened; bytes untouched. E_FAIL: malformed or short; logged, the
 * bytes before the failing one as read and the rest 0. */
HRESULT load_hex_id(const wchar_t *path, uint8_t *bytes, size_t nbytes);

/* Creates or replaces the file at path with the bytes on one line, each as
 * two hex digits (upper case when upper_case is set). E_FAIL, logged and with
 * the file unchanged, when it cannot be opened for writing. */
HRESULT store_hex_id(const wchar_t *path, std::span<const uint8_t> bytes, bool upper_case);

/* True when a file (not a folder) stands at path, readable or not. */
bool id_file_exists(const wchar_t *path);

/* Keeps a copy of the file at path as path + ".bak", replacing an older copy,
 * so that a player's ID file that could not be read (state says how:
 * "malformed", "unreadable") is never lost to a generated one. Logs either
 * way; E_FAIL when the copy cannot be written. */
HRESULT keep_id_file_backup(const wchar_t *path, const char *state);

#endif
