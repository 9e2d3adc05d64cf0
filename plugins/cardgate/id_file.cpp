#include "id_file.h"

#include <string.h>

#include "handle_owners.h"

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Files up to this size are read on every look: one read of a few bytes
// costs less than trusting a last-write time, which some file systems keep
// only to a few milliseconds.
constexpr uint64_t REMEMBERED_FROM_BYTES = 4096;

// Opens of a file that keeps going and coming back before the look gives up.
constexpr int MOVING_FILE_OPENS = 4;

// File times count 100 ns ticks.
constexpr int64_t FILE_TIME_TICKS_PER_MS = 10000;

int64_t system_file_time()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<int64_t>(static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
}

// True when the file's last write and change lie a whole coarse tick in the
// past: any later rewrite then shows in its times, whatever the file system.
bool settled(const id_file_state &state)
{
    int64_t last = state.written > state.changed ? state.written : state.changed;
    return system_file_time() - last >= ID_FILE_TIME_TICK_MS * FILE_TIME_TICKS_PER_MS;
}

struct handle_reader {
    HANDLE handle;
    DWORD error = 0;
};

bool read_handle(void *context, uint8_t *buffer, size_t capacity, size_t &length)
{
    handle_reader &reader = *static_cast<handle_reader *>(context);
    DWORD got = 0;
    if (!ReadFile(reader.handle, buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
        reader.error = GetLastError();
        return false;
    }
    length = got;
    return true;
}

bool restart_handle(void *context)
{
    handle_reader &reader = *static_cast<handle_reader *>(context);
    LARGE_INTEGER start{};
    return SetFilePointerEx(reader.handle, start, nullptr, FILE_BEGIN) != 0;
}

bool state_of(HANDLE handle, id_file_state &state)
{
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    state.present = true;
    state.created = basic.CreationTime.QuadPart;
    state.written = basic.LastWriteTime.QuadPart;
    state.changed = basic.ChangeTime.QuadPart;
    state.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    state.names = standard.NumberOfLinks;
    return true;
}

constexpr const wchar_t *PLAIN_DEVICE_NAMES[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};

}  // namespace

bool same_state(const id_file_state &a, const id_file_state &b)
{
    return a.present == b.present && a.folder == b.folder && a.created == b.created && a.written == b.written &&
           a.changed == b.changed && a.size == b.size && a.names == b.names;
}

bool names_a_device(const wchar_t *path)
{
    const wchar_t *name = path;
    for (const wchar_t *c = path; *c != L'\0'; c++) {
        if (*c == L'\\' || *c == L'/') name = c + 1;
    }
    // The stem: up to the first dot or colon, without trailing spaces.
    size_t stem = wcscspn(name, L".:");
    while (stem > 0 && name[stem - 1] == L' ')
        stem--;
    if (stem == 0 || stem > 7) return false;
    wchar_t upper[8];
    wmemcpy(upper, name, stem);
    upper[stem] = L'\0';
    CharUpperBuffW(upper, static_cast<DWORD>(stem));

    for (const wchar_t *reserved : PLAIN_DEVICE_NAMES) {
        if (wcscmp(upper, reserved) == 0) return true;
    }
    return stem == 4 && (wcsncmp(upper, L"COM", 3) == 0 || wcsncmp(upper, L"LPT", 3) == 0) && upper[3] >= L'1' &&
           upper[3] <= L'9';
}

id_file_look read_open_id_file(HANDLE handle, std::span<uint8_t> id)
{
    id_file_look look;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        look.reading = id_reading::not_a_file;
        return look;
    }
    if (!state_of(handle, look.state)) {
        look.reading = id_reading::unreadable;
        look.fault.error = GetLastError();
        return look;
    }
    if (look.state.size > ID_FILE_MOST_BYTES) {
        look.reading = id_reading::malformed;
        look.fault.far_too_large = true;
        return look;
    }
    handle_reader reader{handle};
    id_text_source source{read_handle, restart_handle, &reader};
    switch (read_id_text(source, id, look.fault.text)) {
    case id_text_outcome::id:
        look.reading = id_reading::read;
        break;
    case id_text_outcome::misspelled:
        look.reading = id_reading::misspelled;
        break;
    case id_text_outcome::malformed:
        look.reading = look.state.size == 0 ? id_reading::empty : id_reading::malformed;
        break;
    case id_text_outcome::unreadable:
        look.reading = id_reading::unreadable;
        look.fault.error = reader.error;
        break;
    }
    return look;
}

id_file_state look_at_folder(const id_file_target &file)
{
    id_file_state folder;
    if (!file.named) return folder;
    // The name up to its last separator; a root keeps its separator, and a
    // bare name lies in the working folder.
    wchar_t name[ID_FILE_NAME_CHARS];
    size_t cut = 0;
    for (size_t i = 0; file.name[i] != L'\0'; i++) {
        if (file.name[i] == L'\\' || file.name[i] == L'/') cut = i;
    }
    if (cut == 0 && file.name[0] != L'\\' && file.name[0] != L'/') {
        wmemcpy(name, L".", 2);
    } else {
        if (cut == 0 || file.name[cut - 1] == L':') cut++;
        wmemcpy(name, file.name, cut);
        name[cut] = L'\0';
    }
    // By name, with no handle: a third of the cost under Wine.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name, GetFileExInfoStandard, &data) ||
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return folder;
    }
    auto ticks = [](const FILETIME &time) {
        return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
    };
    folder.present = true;
    folder.folder = true;
    folder.created = ticks(data.ftCreationTime);
    folder.written = ticks(data.ftLastWriteTime);
    folder.changed = static_cast<int64_t>(data.dwFileAttributes);
    return folder;
}

id_file_look look_at_id_file(const id_file_target &file, std::span<uint8_t> id, id_look_memory &memory)
{
    id_file_look look;
    if (!file.named) {
        // An empty name names no file; a name too long to build, a file no call can reach.
        look.reading = file.path[0] == L'\0' ? id_reading::missing : id_reading::unreadable;
        look.fault.error = ERROR_FILENAME_EXCED_RANGE;
        return look;
    }
    // Others may go on reading, writing and renaming it: another host's or
    // program's move must not fail because this one reads. A file that is
    // gone at the open and back at the next call is being saved by delete
    // and rename: opened again, a few times.
    win32::unique_file opened;
    DWORD error = 0;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    for (int attempt = 0; attempt < MOVING_FILE_OPENS; attempt++) {
        opened.reset(
            CreateFileW(file.name, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (opened) break;
        error = GetLastError();
        attributes = GetFileAttributesW(file.name);
        if (error != ERROR_FILE_NOT_FOUND || attributes == INVALID_FILE_ATTRIBUTES) break;
    }
    if (!opened) {
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            look.state.folder = attributes != INVALID_FILE_ATTRIBUTES;
            return look;
        }
        if (error == ERROR_FILE_NOT_FOUND) {
            look.reading = id_reading::unreadable;
            look.fault.error = error;
            look.fault.moving = true;
            return look;
        }
        // An empty file that another host holds shared with no one is its
        // probe for where a new ID goes, there for a moment: as good as none.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (error == ERROR_SHARING_VIOLATION && GetFileAttributesExW(file.name, GetFileExInfoStandard, &data) &&
            data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) {
            return look;
        }
        // There, but held, locked or barred: the player's file all the same.
        look.reading = id_reading::unreadable;
        look.fault.error = error;
        return look;
    }
    if (memory.kept && GetFileType(opened.get()) == FILE_TYPE_DISK) {
        id_file_state now;
        if (state_of(opened.get(), now) && same_state(now, memory.look.state)) {
            memcpy(id.data(), memory.id, id.size() < sizeof memory.id ? id.size() : sizeof memory.id);
            return memory.look;
        }
    }
    look = read_open_id_file(opened.get(), id);
    memory.kept = look.state.present && look.state.size >= REMEMBERED_FROM_BYTES &&
                  look.reading != id_reading::unreadable && id.size() <= sizeof memory.id && settled(look.state);
    if (memory.kept) {
        memory.look = look;
        memcpy(memory.id, id.data(), id.size());
    }
    return look;
}
