#include "id_backup.h"

#include <stdio.h>
#include <string.h>

#include "debug_log.h"
#include "id_file_name.h"
#include "log_path.h"
#include "owned_file.h"

namespace {

// ".bak", ".bak1" ... ".bak9".
void backup_suffix(int index, wchar_t (&suffix)[6])
{
    wmemcpy(suffix, L".bak", 5);
    if (index > 0) {
        suffix[4] = static_cast<wchar_t>(L'0' + index);
        suffix[5] = L'\0';
    }
}

bool same_contents(const wchar_t *one, const wchar_t *other)
{
    owned_file a{_wfopen(one, L"rb")};
    owned_file b{_wfopen(other, L"rb")};
    if (!a || !b) {
        return false;
    }
    char block_a[512];
    char block_b[512];
    for (;;) {
        size_t got_a = fread(block_a, 1, sizeof block_a, a.get());
        size_t got_b = fread(block_b, 1, sizeof block_b, b.get());
        if (got_a != got_b || memcmp(block_a, block_b, got_a) != 0) {
            return false;
        }
        if (got_a < sizeof block_a) {
            return ferror(a.get()) == 0 && ferror(b.get()) == 0;
        }
    }
}

// The log names a backup as the setting's path and the suffix, the name the
// player knows, also where the plug-in opens it by its extended-length form.
void log_line(const wchar_t *path, const char *state, const char *what, const wchar_t *suffix, const char *after = "")
{
    char path_text[LOG_PATH_BYTES];
    char suffix_text[6];
    log_path(path, path_text);
    for (size_t i = 0; i < sizeof suffix_text; i++) {
        suffix_text[i] = static_cast<char>(suffix[i]);  // ASCII, like every suffix here.
        if (suffix[i] == L'\0') break;
    }
    debug_print("Cardgate DLL: %s: %s, %s%s%s%s\n", path_text, state, what, path_text, suffix_text, after);
}

}  // namespace

HRESULT keep_id_file_backup(const wchar_t *path, const char *state)
{
    wchar_t source[ID_FILE_NAME_CHARS];
    wchar_t backup[ID_FILE_NAME_CHARS];
    wchar_t suffix[6];
    for (int index = 0; index < ID_BACKUP_NAMES; index++) {
        backup_suffix(index, suffix);
        if (!build_id_file_name(path, L"", source) || !build_id_file_name(path, suffix, backup)) {
            log_line(path, state, "left unchanged: cannot keep a copy as ", suffix, ": error 206");
            return E_FAIL;
        }
        if (GetFileAttributesW(backup) != INVALID_FILE_ATTRIBUTES) {
            if (same_contents(source, backup)) {
                log_line(path, state, "its contents kept as ", suffix);
                return S_OK;
            }
            continue;
        }
        if (CopyFileW(source, backup, TRUE)) {
            log_line(path, state, "its contents kept as ", suffix);
            return S_OK;
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            continue;  // Taken meanwhile by another program.
        }
        DeleteFileW(backup);  // A part of a copy is no backup.
        char code[24];
        snprintf(code, sizeof code, ": error %lu", error);
        log_line(path, state, "left unchanged: cannot keep a copy as ", suffix, code);
        return E_FAIL;
    }

    char path_text[LOG_PATH_BYTES];
    log_path(path, path_text);
    debug_print("Cardgate DLL: %s: %s, left unchanged: no free backup name from %s.bak to %s.bak%i\n", path_text,
                state, path_text, path_text, ID_BACKUP_NAMES - 1);
    return E_FAIL;
}
