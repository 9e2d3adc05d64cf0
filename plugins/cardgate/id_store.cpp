#include "id_store.h"

#include <errno.h>
#include <io.h>
#include <stdio.h>

#include "always_assert.h"
#include "debug_log.h"
#include "handle_owners.h"

namespace {

void log_failure(const id_file_target &file, const char *what, long code)
{
    debug_print("Cardgate DLL: %s: %s%li\n", file.shown, what, code);
}

// Replaces the file by the temporary one. A reader of another host may hold
// the file for a moment (Wine refuses to replace a file that is open, even
// one opened with FILE_SHARE_DELETE), so a refusal is tried again briefly.
bool replace_file(const id_file_target &file, DWORD &error)
{
    for (int attempt = 0; attempt < 20; attempt++) {
        if (MoveFileExW(file.temporary, file.replaced, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        Sleep(1);
    }
    return false;
}

// Writes the line and closes the file; the error number of the first step
// that failed, or 0.
int write_line(win32::unique_c_file file, std::span<const uint8_t> bytes, bool upper_case)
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

HRESULT store_hex_id(id_file_target &file, std::span<const uint8_t> bytes, bool upper_case)
{
    ALWAYS_ASSERT(bytes.size() <= 16);
    if (file.path[0] == L'\0') {
        log_failure(file, "fopen failed: ", ENOENT);  // An empty name names no file.
        return E_FAIL;
    }
    if (!file.named) {
        log_failure(file, "fopen failed: ", ENAMETOOLONG);
        return E_FAIL;
    }

    // A file there that may not be written (read-only, held by another
    // program, a folder in its place) fails here as an open for writing
    // would, with the same error, before anything is written.
    {
        win32::unique_c_file probe{_wfopen(file.name, L"r+")};
        if (!probe && errno != ENOENT) {
            log_failure(file, "fopen failed: ", errno);
            return E_FAIL;
        }
    }

    bool created = false;
    DWORD error = 0;
    auto remove_created = [&] {
        if (created) DeleteFileW(file.replaced[0] != L'\0' ? file.replaced : file.name);
    };
    if (!resolve_replaced_file(file, created, error)) {
        remove_created();
        bool no_folder = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
        log_failure(file, "fopen failed: ", no_folder ? ENOENT : EACCES);
        return E_FAIL;
    }

    win32::unique_c_file temporary{_wfopen(file.temporary, L"w")};
    if (!temporary) {
        int open_error = errno;
        remove_created();
        log_failure(file, "fopen failed: ", open_error);
        return E_FAIL;
    }
    int write_error = write_line(std::move(temporary), bytes, upper_case);
    if (write_error != 0) {
        DeleteFileW(file.temporary);
        remove_created();
        log_failure(file, "write failed: ", write_error);
        return E_FAIL;
    }
    if (!replace_file(file, error)) {
        DeleteFileW(file.temporary);
        remove_created();
        log_failure(file, "replace failed: error ", static_cast<long>(error));
        return E_FAIL;
    }
    return S_OK;
}
