#include "id_file_lock.h"

#include <stdint.h>
#include <wchar.h>

#include "id_file_name.h"

namespace {

// FNV-1a over the upper-cased full path: Windows names are case-blind, and a
// mutex name must be short and hold no backslash. Two paths that share a
// hash only share a lock.
uint64_t path_hash(const wchar_t *path)
{
    wchar_t full[ID_FILE_NAME_CHARS];
    DWORD length = GetFullPathNameW(path, ID_FILE_NAME_CHARS, full, nullptr);
    if (length == 0 || length >= ID_FILE_NAME_CHARS) {
        length = static_cast<DWORD>(wcsnlen(path, ID_FILE_NAME_CHARS - 1));
        wmemcpy(full, path, length);
    }
    CharUpperBuffW(full, length);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (DWORD i = 0; i < length; i++) {
        hash = (hash ^ full[i]) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

id_file_lock lock_id_file(const wchar_t *path)
{
    constexpr wchar_t prefix[] = L"Local\\kestrova-cardgate-id-file-";
    constexpr size_t prefix_length = sizeof prefix / sizeof prefix[0] - 1;
    wchar_t name[prefix_length + 17];
    wmemcpy(name, prefix, prefix_length);
    uint64_t hash = path_hash(path);
    for (size_t i = 0; i < 16; i++) {
        name[prefix_length + i] = L"0123456789abcdef"[hash >> (60 - 4 * i) & 0xF];
    }
    name[prefix_length + 16] = L'\0';
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (mutex == nullptr) {
        return id_file_lock{};
    }
    DWORD waited = WaitForSingleObject(mutex, ID_FILE_LOCK_WAIT_MS);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return id_file_lock{};
    }
    return id_file_lock{mutex};
}
