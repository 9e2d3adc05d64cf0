#include "id_file.h"

#include <string.h>
#include <windows.h>

#include <memory>

#include "debug_log.h"
#include "id_file_name.h"
#include "log_path.h"

namespace {

struct handle_closer {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using owned_handle = std::unique_ptr<void, handle_closer>;

enum class text_encoding { bytes, utf16_little, utf16_big };

constexpr int END_OF_TEXT = -1;

// The characters of an open ID file, one at a time with one of lookahead,
// read through a small buffer: a file may be large, and only its first ID
// matters.
struct id_text {
    HANDLE file;
    uint8_t buffer[512];
    DWORD length = 0;
    DWORD position = 0;
    text_encoding encoding = text_encoding::bytes;
    int peeked = 0;
    bool have_peeked = false;
};

int next_byte(id_text &text)
{
    if (text.position == text.length) {
        text.position = 0;
        if (!ReadFile(text.file, text.buffer, sizeof text.buffer, &text.length, nullptr)) {
            text.length = 0;
        }
        if (text.length == 0) {
            return END_OF_TEXT;
        }
    }
    return text.buffer[text.position++];
}

int next_char(id_text &text)
{
    int first = next_byte(text);
    if (first == END_OF_TEXT || text.encoding == text_encoding::bytes) {
        return first;
    }
    int second = next_byte(text);
    if (second == END_OF_TEXT) {
        return END_OF_TEXT;  // An odd last byte is no character.
    }
    return text.encoding == text_encoding::utf16_little ? first | second << 8 : first << 8 | second;
}

int peek_char(id_text &text)
{
    if (!text.have_peeked) {
        text.peeked = next_char(text);
        text.have_peeked = true;
    }
    return text.peeked;
}

void take_char(id_text &text)
{
    text.have_peeked = false;
}

// Reads past a byte-order mark at the start and takes the encoding it names.
void read_mark(id_text &text)
{
    next_byte(text);
    text.position = 0;
    const uint8_t *b = text.buffer;
    if (text.length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        text.position = 3;
    } else if (text.length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        text.position = 2;
        text.encoding = text_encoding::utf16_little;
    } else if (text.length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        text.position = 2;
        text.encoding = text_encoding::utf16_big;
    }
}

bool is_white_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void log_read_failure(const wchar_t *path, size_t index, int result)
{
    char text[LOG_PATH_BYTES];
    log_path(path, text);
    debug_print("Cardgate DLL: %s: fscanf[%i] failed: %i\n", text, static_cast<int>(index), result);
}

constexpr const wchar_t *PLAIN_DEVICE_NAMES[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};

}  // namespace

bool names_a_device(const wchar_t *path)
{
    const wchar_t *name = path;
    for (const wchar_t *c = path; *c != L'\0'; c++) {
        if (*c == L'\\' || *c == L'/') name = c + 1;
    }
    // The stem: up to the first dot or colon, without trailing spaces.
    size_t stem = wcscspn(name, L".:");
    while (stem > 0 && name[stem - 1] == L' ') stem--;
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

bool id_file_exists(const wchar_t *path)
{
    wchar_t name[ID_FILE_NAME_CHARS];
    const wchar_t *checked = build_id_file_name(path, L"", name) ? name : path;
    DWORD attributes = GetFileAttributesW(checked);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

id_reading load_hex_id(const wchar_t *path, std::span<uint8_t> id)
{
    wchar_t name[ID_FILE_NAME_CHARS];
    if (!build_id_file_name(path, L"", name)) {
        // An empty name names no file; a name too long to build, a file no call can reach.
        return path[0] == L'\0' ? id_reading::missing : id_reading::unreadable;
    }
    // Others may go on reading and writing it, as with the runtime's own opens.
    owned_handle file{CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return id_file_exists(path) ? id_reading::unreadable : id_reading::missing;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        char text[LOG_PATH_BYTES];
        log_path(path, text);
        debug_print("Cardgate DLL: %s: not a file\n", text);
        return id_reading::not_a_file;
    }

    id_text text{};
    text.file = file.get();
    read_mark(text);
    memset(id.data(), 0, id.size());
    for (size_t i = 0; i < id.size(); i++) {
        int c = peek_char(text);
        while (is_white_space(c)) {
            take_char(text);
            c = peek_char(text);
        }
        int value = hex_digit_value(c);
        if (value < 0) {
            log_read_failure(path, i, c == END_OF_TEXT ? -1 : 0);
            return id_reading::malformed;
        }
        take_char(text);
        int low = hex_digit_value(peek_char(text));
        if (low >= 0) {
            value = value << 4 | low;
            take_char(text);
        }
        id[i] = static_cast<uint8_t>(value);
    }
    return id_reading::read;
}
