#include "id_publish.h"

#include <errno.h>
#include <string.h>

#include "always_assert.h"
#include "cardgate_lines.h"
#include "debug_log.h"
#include "handle_owners.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The C error number the game's own file calls would report.
int c_error_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
        return EIO;
    default:
        return EACCES;
    }
}

bool someone_else_stands_there(DWORD error)
{
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

void append_hex(wchar_t *&at, uint64_t value, int digits)
{
    for (int i = digits - 1; i >= 0; i--) {
        *at++ = L"0123456789abcdef"[value >> (4 * i) & 0xF];
    }
}

// "<final path>.<process>-<thread>.tmp": two writers never share a temporary file.
bool temporary_name(const wchar_t *final_path, wchar_t (&temporary)[ID_FILE_NAME_CHARS])
{
    size_t length = wcslen(final_path);
    wchar_t suffix[32];
    wchar_t *at = suffix;
    *at++ = L'.';
    append_hex(at, GetCurrentProcessId(), 8);
    *at++ = L'-';
    append_hex(at, GetCurrentThreadId(), 8);
    wmemcpy(at, L".tmp", 5);
    size_t suffix_length = wcslen(suffix);
    if (length + suffix_length >= ID_FILE_NAME_CHARS) return false;
    wmemcpy(temporary, final_path, length);
    wmemcpy(temporary + length, suffix, suffix_length + 1);
    return true;
}

// Writes the whole line and flushes it to the disk; the error of the step
// that failed, or 0.
DWORD write_whole_line(HANDLE file, const id_line &line)
{
    DWORD written = 0;
    if (!WriteFile(file, line.text, line.length, &written, nullptr)) return GetLastError();
    if (written != line.length) return ERROR_DISK_FULL;
    if (!FlushFileBuffers(file)) return GetLastError();
    return 0;
}

}  // namespace

id_line format_id_line(std::span<const uint8_t> bytes, bool upper_case)
{
    ALWAYS_ASSERT(bytes.size() <= 16);
    const char *digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    id_line line{};
    for (uint8_t byte : bytes) {
        line.text[line.length++] = digits[byte >> 4];
        line.text[line.length++] = digits[byte & 0xF];
    }
    line.text[line.length++] = '\r';
    line.text[line.length++] = '\n';
    return line;
}

void final_path_of(HANDLE handle, const wchar_t *name, wchar_t (&final_path)[ID_FILE_NAME_CHARS])
{
    DWORD length = GetFinalPathNameByHandleW(handle, final_path, ID_FILE_NAME_CHARS, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= ID_FILE_NAME_CHARS) wmemcpy(final_path, name, wcslen(name) + 1);
}

void log_open_failure(const id_file_target &file, DWORD error)
{
    debug_print(LINE_OPEN_FAILED, file.shown, c_error_of(error));
}

bool stage_id(const id_file_target &file, const wchar_t *final_path, const id_line &line, staged_id &staged)
{
    staged.staged = false;
    size_t length = wcslen(final_path);
    if (length >= ID_FILE_NAME_CHARS || !temporary_name(final_path, staged.temporary)) {
        log_open_failure(file, ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wmemcpy(staged.final_path, final_path, length + 1);
    // Every host publishes a new file under one spelling of its name, the
    // leaf in lower case: Wine settles the letter case of a name that does
    // not exist yet before its move, so "AIME.TXT" and "aime.txt" moved at
    // the same moment could both land, as two files, where the system's own
    // names are case-blind.
    wchar_t *leaf = staged.final_path;
    for (wchar_t *c = staged.final_path; *c != L'\0'; c++) {
        if (*c == L'\\' || *c == L'/') leaf = c + 1;
    }
    CharLowerBuffW(leaf, static_cast<DWORD>(wcslen(leaf)));
    // The name is this writer's own: what a writer of the same process and
    // thread numbers left behind before it died is overwritten.
    win32::unique_file temporary{
        CreateFileW(staged.temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!temporary) {
        log_open_failure(file, GetLastError());
        return false;
    }
    DWORD error = write_whole_line(temporary.get(), line);
    if (error == 0) error = win32::close_file_reporting_error(temporary);
    if (error != 0) {
        temporary.reset();
        DeleteFileW(staged.temporary);
        debug_print(LINE_WRITE_FAILED, file.shown, c_error_of(error));
        return false;
    }
    staged.staged = true;
    return true;
}

publish_outcome publish_staged_id(const id_file_target &file, staged_id &staged, DWORD &error)
{
    ALWAYS_ASSERT(staged.staged);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands
    // at the name, so of two hosts publishing at once exactly one wins.
    if (MoveFileExW(staged.temporary, staged.final_path, MOVEFILE_WRITE_THROUGH)) {
        staged.staged = false;
        return publish_outcome::published;
    }
    error = GetLastError();
    drop_staged_id(staged);
    if (someone_else_stands_there(error)) return publish_outcome::lost;
    debug_print(LINE_MOVE_FAILED, file.shown, error);
    return publish_outcome::failed;
}

void drop_staged_id(staged_id &staged)
{
    if (staged.staged) DeleteFileW(staged.temporary);
    staged.staged = false;
}

publish_outcome find_final_path(const id_file_target &file, wchar_t (&final_path)[ID_FILE_NAME_CHARS])
{
    // Deleted when closed, so nothing is left even if this host dies here;
    // shared with no one, so no other host takes it for a file to write into.
    win32::unique_file probe{CreateFileW(file.name, GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr)};
    if (!probe) {
        DWORD error = GetLastError();
        if (someone_else_stands_there(error)) return publish_outcome::lost;
        log_open_failure(file, error);
        return publish_outcome::failed;
    }
    final_path_of(probe.get(), file.name, final_path);
    return publish_outcome::published;
}

publish_outcome publish_through_link(const id_file_target &file, const id_line &line)
{
    // Others may read it meanwhile, as a missing or short file that they
    // look at again; no one else may write it.
    win32::unique_file target{CreateFileW(file.name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!target) {
        DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return publish_outcome::lost;
        log_open_failure(file, error);
        return publish_outcome::failed;
    }
    // Whether the open created the target is not told reliably through a
    // link; an empty file that no one else may write now is no one's work in
    // progress, as a host that creates it keeps it open until its ID is in.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(target.get(), &size) || size.QuadPart != 0) return publish_outcome::lost;
    DWORD error = write_whole_line(target.get(), line);
    if (error != 0) {
        // The file is this host's own, just made: it goes back to empty, which
        // the next scan generates into.
        LARGE_INTEGER start{};
        SetFilePointerEx(target.get(), start, nullptr, FILE_BEGIN);
        SetEndOfFile(target.get());
        debug_print(LINE_WRITE_FAILED, file.shown, c_error_of(error));
        return publish_outcome::failed;
    }
    return publish_outcome::published;
}
