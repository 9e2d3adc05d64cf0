/* The names the plug-in opens for an ID file, its temporary file and its
 * backups. */
#ifndef CARDGATE_ID_FILE_NAME_H
#define CARDGATE_ID_FILE_NAME_H

#include <stddef.h>
#include <wchar.h>

#include <span>

/* Room for any name built from an ID path: the extended-length prefix, the
 * full path of a path setting (259 characters) in a working folder of classic
 * length, and a suffix. */
inline constexpr size_t ID_FILE_NAME_CHARS = 1024;

/* Builds path + suffix as a name the file calls accept: as it stands while
 * its full form fits the classic path limit, otherwise the full path in the
 * extended-length form ("\\?\C:\..." or "\\?\UNC\server\..."), which that
 * limit does not bind. False when the name does not fit in name. */
bool build_id_file_name(const wchar_t *path, const wchar_t *suffix, std::span<wchar_t, ID_FILE_NAME_CHARS> name);

#endif
