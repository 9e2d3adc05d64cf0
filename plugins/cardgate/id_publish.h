/* Publishing a new ID: the file system is the one arbiter between hosts. A
 * new ID goes only where no file stands, by a move that fails when one does,
 * so however many hosts reach one file by however many spellings, one ID
 * lands and the others read it. Nothing here replaces or removes a name that
 * this host did not just make. */
#ifndef CARDGATE_ID_PUBLISH_H
#define CARDGATE_ID_PUBLISH_H

#include <stdint.h>
#include <wchar.h>
#include <windows.h>

#include <span>

#include "id_file_name.h"
#include "id_file_target.h"

enum class publish_outcome {
    published, /* the new ID stands at the name */
    lost,      /* another file stood there first; nothing of this host's is left */
    busy,      /* another host or program holds the file now; nothing logged */
    failed,    /* logged; nothing of this host's is left */
};

/* The new ID as one line of hex digit pairs (upper case when upper_case is
 * set) ending in CR LF. At most 16 bytes. */
struct id_line {
    char text[2 * 16 + 2];
    DWORD length;
};
id_line format_id_line(std::span<const uint8_t> bytes, bool upper_case);

/* The new ID written whole, flushed to the disk, under a name of this
 * process and thread's own beside final_path. */
struct staged_id {
    wchar_t final_path[ID_FILE_NAME_CHARS];
    wchar_t temporary[ID_FILE_NAME_CHARS];
    bool staged = false;
};

/* Writes line to a temporary file beside final_path; false, logged ("write
 * failed: <errno>", "fopen failed: <errno>"), with nothing left behind. */
bool stage_id(const id_file_target &file, const wchar_t *final_path, const id_line &line, staged_id &staged);

/* Moves the staged ID to its final path unless a file stands there. A failed
 * move other than "a file stands there" is logged. The temporary file is gone
 * afterwards either way. */
publish_outcome publish_staged_id(const id_file_target &file, staged_id &staged, DWORD &error);

/* Removes a staged ID that will not be published. */
void drop_staged_id(staged_id &staged);

/* For a missing file: the final path a file created at the name would have,
 * every folder link resolved, learnt by creating it for a moment (a creation
 * that fails when anything stands there). lost when something stands at the
 * name: another host's file, a folder, or a link whose target is missing.
 * failed (logged, "fopen failed") when the name cannot be created at all. */
publish_outcome find_final_path(const id_file_target &file, wchar_t (&final_path)[ID_FILE_NAME_CHARS]);

/* For a link whose target is missing: creates the target through the link and
 * writes the line into it, the only way to reach a target that no path names
 * here. lost when a file with anything in it stood there first, or another
 * host is writing it. */
publish_outcome publish_through_link(const id_file_target &file, const id_line &line);

/* The final path of the file handle has open, every link resolved; name
 * (what opened it) where the system cannot tell, as for some long paths. */
void final_path_of(HANDLE handle, const wchar_t *name, wchar_t (&final_path)[ID_FILE_NAME_CHARS]);

/* Logs "fopen failed" with the C error number for a Win32 error. */
void log_open_failure(const id_file_target &file, DWORD error);

#endif
