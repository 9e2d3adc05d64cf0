#include "id_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "card_config.h"
#include "debug_log.h"
#include "log_path.h"

HRESULT load_hex_id(const wchar_t *path, uint8_t *bytes, size_t nbytes)
{
    FILE *file = _wfopen(path, L"r");
    if (file == NULL) {
        return S_FALSE;
    }

    memset(bytes, 0, nbytes);
    HRESULT result = S_OK;
    for (size_t i = 0; i < nbytes; i++) {
        /* Skips white space, takes one or two hex digits, skips white space. */
        unsigned int value;
        int converted = fscanf(file, "%02x ", &value);
        if (converted != 1) {
            char text[LOG_PATH_BYTES];
            log_path(path, text);
            debug_print("Cardgate DLL: %s: fscanf[%i] failed: %i\n", text, (int)i, converted);
            result = E_FAIL;
            break;
        }
        bytes[i] = (uint8_t)value;
    }

    fclose(file);
    return result;
}

HRESULT store_hex_id(const wchar_t *path, const uint8_t *bytes, size_t nbytes, BOOL upper_case)
{
    FILE *file = _wfopen(path, L"w");
    if (file == NULL) {
        int error = errno;
        char text[LOG_PATH_BYTES];
        log_path(path, text);
        debug_print("Cardgate DLL: %s: fopen failed: %i\n", text, error);
        return E_FAIL;
    }

    for (size_t i = 0; i < nbytes; i++) {
        fprintf(file, upper_case ? "%02X" : "%02x", bytes[i]);
    }
    fprintf(file, "\n");
    fclose(file);
    return S_OK;
}

BOOL id_file_exists(const wchar_t *path)
{
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/* A copy of a read-only file is read-only too, and would then stop the next
 * copy from replacing it. */
static void keep_backup_replaceable(const wchar_t *backup)
{
    DWORD attributes = GetFileAttributesW(backup);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(backup, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

HRESULT keep_id_file_backup(const wchar_t *path, const char *state)
{
    static const wchar_t suffix[] = L".bak";
    wchar_t backup[CARD_PATH_CHARS + sizeof suffix / sizeof suffix[0]];
    char path_text[LOG_PATH_BYTES];
    char backup_text[LOG_PATH_BYTES];

    size_t length = wcslen(path);
    BOOL copied = FALSE;
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (length < CARD_PATH_CHARS) {
        memcpy(backup, path, length * sizeof path[0]);
        memcpy(backup + length, suffix, sizeof suffix);
        copied = CopyFileW(path, backup, FALSE);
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
