#include "id_file_name.h"

#include <windows.h>

namespace {

// Appends the NUL-terminated pieces to name at *length; false when they do not fit.
bool append(std::span<wchar_t, ID_FILE_NAME_CHARS> name, size_t &length, const wchar_t *piece)
{
    size_t piece_length = wcslen(piece);
    if (length + piece_length >= name.size()) {
        return false;
    }
    wmemcpy(name.data() + length, piece, piece_length);
    length += piece_length;
    name[length] = L'\0';
    return true;
}

bool starts_with(const wchar_t *text, const wchar_t *prefix)
{
    return wcsncmp(text, prefix, wcslen(prefix)) == 0;
}

}  // namespace

bool build_id_file_name(const wchar_t *path, const wchar_t *suffix, std::span<wchar_t, ID_FILE_NAME_CHARS> name)
{
    size_t length = 0;
    name[0] = L'\0';
    // Already extended, or a device namespace name: the prefix says how to read it.
    if (starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\")) {
        return append(name, length, path) && append(name, length, suffix);
    }

    wchar_t full[ID_FILE_NAME_CHARS];
    DWORD full_length = GetFullPathNameW(path, ID_FILE_NAME_CHARS, full, nullptr);
    if (full_length == 0 || full_length >= ID_FILE_NAME_CHARS) {
        return false;
    }
    if (full_length + wcslen(suffix) < MAX_PATH) {
        return append(name, length, path) && append(name, length, suffix);
    }
    if (starts_with(full, L"\\\\")) {
        return append(name, length, L"\\\\?\\UNC\\") && append(name, length, full + 2) && append(name, length, suffix);
    }
    return append(name, length, L"\\\\?\\") && append(name, length, full) && append(name, length, suffix);
}
