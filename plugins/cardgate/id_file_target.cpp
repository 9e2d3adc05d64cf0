#include "id_file_target.h"

#include <stdint.h>
#include <windows.h>

#include "handle_owners.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The final path of what name opens, every link resolved; false when it opens nothing.
bool final_path_of(const wchar_t *name, wchar_t (&final)[ID_FILE_NAME_CHARS])
{
    win32::unique_file opened{
        CreateFileW(name, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (!opened) {
        return false;
    }
    DWORD length = GetFinalPathNameByHandleW(opened.get(), final, ID_FILE_NAME_CHARS, FILE_NAME_NORMALIZED);
    return length > 0 && length < ID_FILE_NAME_CHARS;
}

// The last part of name, after its last separator.
const wchar_t *leaf_of(const wchar_t *name)
{
    const wchar_t *leaf = name;
    for (const wchar_t *c = name; *c != L'\0'; c++) {
        if (*c == L'\\' || *c == L'/') leaf = c + 1;
    }
    return leaf;
}

bool append(wchar_t (&text)[ID_FILE_NAME_CHARS], const wchar_t *piece)
{
    size_t length = wcslen(text);
    size_t piece_length = wcslen(piece);
    if (length + piece_length >= ID_FILE_NAME_CHARS) return false;
    wmemcpy(text + length, piece, piece_length + 1);
    return true;
}

// The file's final path; while it is missing, its folder's final path and its name.
bool identity_of(const wchar_t *name, wchar_t (&identity)[ID_FILE_NAME_CHARS])
{
    if (final_path_of(name, identity)) {
        return true;
    }
    const wchar_t *leaf = leaf_of(name);
    wchar_t folder[ID_FILE_NAME_CHARS];
    size_t folder_length = static_cast<size_t>(leaf - name);
    if (folder_length == 0) {
        wmemcpy(folder, L".", 2);
    } else {
        wmemcpy(folder, name, folder_length);
        folder[folder_length] = L'\0';
    }
    return final_path_of(folder, identity) && append(identity, L"\\") && append(identity, leaf);
}

void append_hex(wchar_t *&at, uint64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; i--) {
        *at++ = L"0123456789abcdef"[value >> (4 * i) & 0xF];
    }
}

}  // namespace

void describe_id_file(const wchar_t *path, id_file_target &file)
{
    file.path = path;
    log_path(path, file.shown);
    file.named = build_id_file_name(path, L"", file.name);
    file.lock_name[0] = L'\0';
    file.replaced[0] = L'\0';
    file.temporary[0] = L'\0';
}

void identify_id_file(id_file_target &file)
{
    wchar_t identity[ID_FILE_NAME_CHARS];
    DWORD length = 0;
    if (file.named && identity_of(file.name, identity)) {
        length = static_cast<DWORD>(wcslen(identity));
    } else {
        length = GetFullPathNameW(file.path, ID_FILE_NAME_CHARS, identity, nullptr);
        if (length == 0 || length >= ID_FILE_NAME_CHARS) {
            length = static_cast<DWORD>(wcsnlen(file.path, ID_FILE_NAME_CHARS - 1));
            wmemcpy(identity, file.path, length);
        }
    }
    // FNV-1a: a mutex name must be short and hold no backslash. Two files
    // that share a hash only share a lock.
    CharUpperBuffW(identity, length);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (DWORD i = 0; i < length; i++) {
        hash = (hash ^ identity[i]) * 0x100000001b3ull;
    }
    constexpr wchar_t prefix[] = L"Local\\kestrova-cardgate-id-file-";
    constexpr size_t prefix_length = sizeof prefix / sizeof prefix[0] - 1;
    static_assert(prefix_length + 17 <= sizeof file.lock_name / sizeof file.lock_name[0]);
    wmemcpy(file.lock_name, prefix, prefix_length);
    wchar_t *at = file.lock_name + prefix_length;
    append_hex(at, hash, 16);
    *at = L'\0';
}

bool resolve_replaced_file(id_file_target &file, bool &created, DWORD &error)
{
    created = false;
    win32::unique_file opened{
        CreateFileW(file.name, FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!opened) {
        error = GetLastError();
        return false;
    }
    created = GetLastError() != ERROR_ALREADY_EXISTS;
    DWORD length = GetFinalPathNameByHandleW(opened.get(), file.replaced, ID_FILE_NAME_CHARS, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= ID_FILE_NAME_CHARS) {
        wmemcpy(file.replaced, file.name, wcslen(file.name) + 1);
    }
    // "<file>.<process>-<thread>.tmp": two writers never share a temporary file.
    wmemcpy(file.temporary, file.replaced, wcslen(file.replaced) + 1);
    wchar_t suffix[32];
    wchar_t *at = suffix;
    *at++ = L'.';
    append_hex(at, GetCurrentProcessId(), 8);
    *at++ = L'-';
    append_hex(at, GetCurrentThreadId(), 8);
    wmemcpy(at, L".tmp", 5);
    if (!append(file.temporary, suffix)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    return true;
}
