/* Storing an ID file whole or not at all. */
#ifndef CARDGATE_ID_STORE_H
#define CARDGATE_ID_STORE_H

#include <stdint.h>
#include <windows.h>

#include <span>

#include "id_file_target.h"

/* Creates or replaces the ID file with the bytes on one line, each as two hex
 * digits (upper case when upper_case is set), ending in CR LF. The line goes
 * to a temporary file of this writer's own beside the file (beside a link's
 * target, which is what gets replaced, so a shared file stays shared), every
 * write and the close checked and the data flushed to the disk, and then
 * replaces the file in one step. On any failure the temporary file goes, the
 * old file stays, one line is logged ("fopen failed: <errno>" when the file
 * cannot be created or may not be written, "write failed: <errno>", "replace
 * failed: error <code>") and the result is E_FAIL. At most 16 bytes. */
HRESULT store_hex_id(id_file_target &file, std::span<const uint8_t> bytes, bool upper_case);

#endif
