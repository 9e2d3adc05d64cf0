#include "id_backup.h"

#include <stdio.h>
#include <string.h>

#include "debug_log.h"
#include "handle_owners.h"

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

// Files of different sizes differ without a byte read.
bool same_size(const wchar_t *one, const wchar_t *other)
{
    WIN32_FILE_ATTRIBUTE_DATA a, b;
    return GetFileAttributesExW(one, GetFileExInfoStandard, &a) &&
           GetFileAttributesExW(other, GetFileExInfoStandard, &b) && a.nFileSizeHigh == b.nFileSizeHigh &&
           a.nFileSizeLow == b.nFileSizeLow;
}

bool same_contents(const wchar_t *one, const wchar_t *other)
{
    if (!same_size(one, other)) {
        return false;
    }
    win32::unique_c_file a{_wfopen(one, L"rb")};
    win32::unique_c_file b{_wfopen(other, L"rb")};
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
void log_line(const id_file_target &file, const char *state, const char *what, const wchar_t *suffix,
              const char *after = "")
{
    const char *path_text = file.shown;
    char suffix_text[6];
    for (size_t i = 0; i < sizeof suffix_text; i++) {
        suffix_text[i] = static_cast<char>(suffix[i]);  // ASCII, like every suffix here.
        if (suffix[i] == L'\0') break;
    }
    debug_print("Cardgate DLL: %s: %s, %s%s%s%s\n", path_text, state, what, path_text, suffix_text, after);
}

}  // namespace

HRESULT keep_id_file_backup(const id_file_target &file, const char *state)
{
    wchar_t backup[ID_FILE_NAME_CHARS];
    wchar_t suffix[6];
    for (int index = 0; index < ID_BACKUP_NAMES; index++) {
        backup_suffix(index, suffix);
        if (!file.named || !build_id_file_name(file.path, suffix, backup)) {
            log_line(file, state, "left unchanged: cannot keep a copy as ", suffix, ": error 206");
            return E_FAIL;
        }
        if (GetFileAttributesW(backup) != INVALID_FILE_ATTRIBUTES) {
            if (same_contents(file.name, backup)) {
                log_line(file, state, "its contents kept as ", suffix);
                return S_OK;
            }
            continue;
        }
        if (CopyFileW(file.name, backup, TRUE)) {
            log_line(file, state, "its contents kept as ", suffix);
            return S_OK;
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            continue;  // Taken meanwhile by another program.
        }
        DeleteFileW(backup);  // A part of a copy is no backup.
        char code[24];
        snprintf(code, sizeof code, ": error %lu", error);
        log_line(file, state, "left unchanged: cannot keep a copy as ", suffix, code);
        return E_FAIL;
    }

    debug_print("Cardgate DLL: %s: %s, left unchanged: no free backup name from %s.bak to %s.bak%i\n", file.shown,
                state, file.shown, file.shown, ID_BACKUP_NAMES - 1);
    return E_FAIL;
}
