/* File paths as the log shows them. */
#ifndef CARDGATE_LOG_PATH_H
#define CARDGATE_LOG_PATH_H

#include <stddef.h>
#include <wchar.h>

#include <span>

/* Room for the narrow form of any path the plug-in handles. */
inline constexpr size_t LOG_PATH_BYTES = 1024;

/* Converts path to the narrow character set for a log line. A character that
 * set cannot hold becomes '?', so a path with, say, a CJK folder name still
 * gives a whole, readable line instead of a message that cannot be formatted. */
void log_path(const wchar_t *path, std::span<char, LOG_PATH_BYTES> text);

#endif
