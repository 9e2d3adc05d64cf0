#include "id_store.h"

#include <errno.h>
#include <io.h>
#include <stdio.h>

#include "always_assert.h"
#include "debug_log.h"
#include "id_file_name.h"
#include "log_path.h"
#include "owned_file.h"

namespace {

void log_failure(const wchar_t *path, const char *what, long code)
{
    char text[LOG_PATH_BYTES];
    log_path(path, text);
    debug_print("Cardgate DLL: %s: %s%li\n", text, what, code);
}

// Writes the line and closes the file; the error number of the first step
// that failed, or 0.
int write_line(owned_file file, std::span<const uint8_t> bytes, bool upper_case)
{
    const char *digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    char line[2 * 16 + 1];
    size_t length = 0;
    for (uint8_t byte : bytes) {
        line[length++] = digits[byte >> 4];
        line[length++] = digits[byte & 0xF];
    }
    line[length++] = '\n';

    errno = 0;
    bool written = fwrite(line, 1, length, file.get()) == length && fflush(file.get()) == 0 &&
                   _commit(_fileno(file.get())) == 0;
    int error = written ? 0 : errno;
    bool closed = fclose(file.release()) == 0;
    if (error == 0 && !closed) {
        error = errno;
    }
    if ((!written || !closed) && error == 0) {
        error = EIO;
    }
    return error;
}

}  // namespace

HRESULT store_hex_id(const wchar_t *path, std::span<const uint8_t> bytes, bool upper_case)
{
    ALWAYS_ASSERT(bytes.size() <= 16);
    if (path[0] == L'\0') {
        log_failure(path, "fopen failed: ", ENOENT);  // An empty name names no file.
        return E_FAIL;
    }
    wchar_t target[ID_FILE_NAME_CHARS];
    wchar_t temporary[ID_FILE_NAME_CHARS];
    if (!build_id_file_name(path, L"", target) || !build_id_file_name(path, L".tmp", temporary)) {
        log_failure(path, "fopen failed: ", ENAMETOOLONG);
        return E_FAIL;
    }

    // A file there that may not be written (read-only, held by another
    // program, a folder in its place) fails here as an open for writing
    // would, with the same error, before anything is written.
    {
        owned_file probe{_wfopen(target, L"r+")};
        if (!probe && errno != ENOENT) {
            log_failure(path, "fopen failed: ", errno);
            return E_FAIL;
        }
    }

    owned_file file{_wfopen(temporary, L"w")};
    if (!file) {
        log_failure(path, "fopen failed: ", errno);
        return E_FAIL;
    }
    int error = write_line(std::move(file), bytes, upper_case);
    if (error != 0) {
        DeleteFileW(temporary);
        log_failure(path, "write failed: ", error);
        return E_FAIL;
    }
    if (!MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD code = GetLastError();
        DeleteFileW(temporary);
        log_failure(path, "replace failed: error ", static_cast<long>(code));
        return E_FAIL;
    }
    return S_OK;
}
