#include "id_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "card_config.h"
#include "debug_log.h"
#include "log_path.h"
#include "owned_file.h"

HRESULT load_hex_id(const wchar_t *path, uint8_t *bytes, size_t nbytes)
{
    owned_file file{_wfopen(path, L"r")};
    if (!file) {
        return S_FALSE;
    }

    std::span<uint8_t> id{bytes, nbytes};
    memset(id.data(), 0, id.size());
    for (size_t i = 0; i < id.size(); i++) {
        // Skips white space, takes one or two hex digits, skips white space.
        unsigned int value;
        int converted = fscanf(file.get(), "%02x ", &value);
        // Nothing but white space before the end of the file is the end of
        // the file; the Windows runtime's fscanf may give 0 here (Wine's
        // does), not EOF.
        if (converted == 0 && feof(file.get())) {
            converted = EOF;
        }
        if (converted != 1) {
            char text[LOG_PATH_BYTES];
            log_path(path, text);
            debug_print("Cardgate DLL: %s: fscanf[%i] failed: %i\n", text, static_cast<int>(i), converted);
            return E_FAIL;
        }
        id[i] = static_cast<uint8_t>(value);
    }
    return S_OK;
}

HRESULT store_hex_id(const wchar_t *path, std::span<const uint8_t> bytes, bool upper_case)
{
    owned_file file{_wfopen(path, L"w")};
    if (!file) {
        int error = errno;
        char text[LOG_PATH_BYTES];
        log_path(path, text);
        debug_print("Cardgate DLL: %s: fopen failed: %i\n", text, error);
        return E_FAIL;
    }

    for (uint8_t byte : bytes) {
        fprintf(file.get(), upper_case ? "%02X" : "%02x", byte);
    }
    fprintf(file.get(), "\n");
    return S_OK;
}

bool id_file_exists(const wchar_t *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// A copy of a read-only file is read-only too, and would then stop the next
// copy from replacing it.
void keep_backup_replaceable(const wchar_t *backup)
{
    DWORD attributes = GetFileAttributesW(backup);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(backup, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

constexpr wchar_t backup_suffix[] = L".bak";

}  // namespace

HRESULT keep_id_file_backup(const wchar_t *path, const char *state)
{
    wchar_t backup[CARD_PATH_CHARS + sizeof backup_suffix / sizeof backup_suffix[0]];
    char path_text[LOG_PATH_BYTES];
    char backup_text[LOG_PATH_BYTES];

    size_t length = wcslen(path);
    bool copied = false;
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (length < CARD_PATH_CHARS) {
        memcpy(backup, path, length * sizeof path[0]);
        memcpy(backup + length, backup_suffix, sizeof backup_suffix);
        copied = CopyFileW(path, backup, FALSE) != FALSE;
        error = GetLastError();
        if (copied) {
            keep_backup_replaceable(backup);
        }
    } else {
        backup[0] = L'\0';
    }

    log_path(path, path_text);
    log_path(backup, backup_text);
    if (!copied) {
        debug_print("Cardgate DLL: %s: %s, left unchanged: cannot keep a copy as %s: error %lu\n",
                    path_text, state, backup_text, error);
        return E_FAIL;
    }
    debug_print("Cardgate DLL: %s: %s, its contents kept as %s before a new ID replaces it\n",
                path_text, state, backup_text);
    return S_OK;
}
