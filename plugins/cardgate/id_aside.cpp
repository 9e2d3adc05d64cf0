#include "id_aside.h"

#include <stdint.h>
#include <string.h>

#include "cardgate_lines.h"
#include "debug_log.h"

namespace {

// The suffix in the log's narrow characters; ASCII, like every suffix here.
void narrow_suffix(const wchar_t (&suffix)[6], char (&text)[6])
{
    for (size_t i = 0; i < sizeof text; i++) {
        text[i] = static_cast<char>(suffix[i]);
        if (suffix[i] == L'\0') break;
    }
}

bool backup_name(const id_file_target &file, int index, wchar_t (&name)[ID_FILE_NAME_CHARS])
{
    wchar_t suffix[6];
    backup_suffix(index, suffix);
    return file.named && build_id_file_name(file.path, suffix, name);
}

// Renames the open file to name; fails when something stands there.
bool rename_open_file(HANDLE handle, const wchar_t *name, DWORD &error)
{
    union {
        FILE_RENAME_INFO info;
        uint8_t bytes[sizeof(FILE_RENAME_INFO) + ID_FILE_NAME_CHARS * sizeof(wchar_t)];
    } rename = {};
    size_t length = wcslen(name);
    rename.info.ReplaceIfExists = FALSE;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    wmemcpy(rename.info.FileName, name, length + 1);
    if (SetFileInformationByHandle(handle, FileRenameInfo, &rename, sizeof rename)) return true;
    error = GetLastError();
    return false;
}

void log_cannot_move(const id_file_target &file, int index, DWORD error)
{
    wchar_t suffix[6];
    char text[6];
    backup_suffix(index, suffix);
    narrow_suffix(suffix, text);
    debug_print(LINE_CANNOT_MOVE_ASIDE, file.shown, file.shown, text, error);
}

}  // namespace

void log_cannot_move_aside(const id_file_target &file, DWORD error)
{
    int index = first_free_backup(file);
    log_cannot_move(file, index < 0 ? 0 : index, error);
}

void backup_suffix(int index, wchar_t (&suffix)[6])
{
    wmemcpy(suffix, L".bak", 5);
    if (index > 0) {
        suffix[4] = static_cast<wchar_t>(L'0' + index);
        suffix[5] = L'\0';
    }
}

int first_free_backup(const id_file_target &file)
{
    wchar_t name[ID_FILE_NAME_CHARS];
    for (int index = 0; index < ID_BACKUP_NAMES; index++) {
        if (!backup_name(file, index, name)) return BACKUP_NAME_TOO_LONG;
        if (GetFileAttributesW(name) == INVALID_FILE_ATTRIBUTES) return index;
    }
    return NO_FREE_BACKUP;
}

void log_no_backup(const id_file_target &file, int problem)
{
    if (problem == BACKUP_NAME_TOO_LONG) {
        log_cannot_move(file, 0, ERROR_FILENAME_EXCED_RANGE);
    } else {
        debug_print(LINE_NO_BACKUP_NAME, file.shown, file.shown, file.shown, ID_BACKUP_NAMES - 1);
    }
}

int move_aside(const id_file_target &file, HANDLE handle)
{
    wchar_t name[ID_FILE_NAME_CHARS];
    for (int index = 0; index < ID_BACKUP_NAMES; index++) {
        if (!backup_name(file, index, name)) {
            log_cannot_move(file, index, ERROR_FILENAME_EXCED_RANGE);
            return -1;
        }
        DWORD error = 0;
        if (rename_open_file(handle, name, error)) return index;
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            log_cannot_move(file, index, error);
            return -1;
        }
    }
    log_no_backup(file, NO_FREE_BACKUP);
    return -1;
}

bool move_back(HANDLE handle, const wchar_t *final_path)
{
    DWORD error = 0;
    return rename_open_file(handle, final_path, error);
}

void log_moved_aside(const id_file_target &file, int index)
{
    wchar_t suffix[6];
    char text[6];
    backup_suffix(index, suffix);
    narrow_suffix(suffix, text);
    debug_print(LINE_MOVED_ASIDE, file.shown, file.shown, text);
}
