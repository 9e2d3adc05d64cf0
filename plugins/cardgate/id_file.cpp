#include "id_file.h"

#include <string.h>
#include <windows.h>

#include "debug_log.h"
#include "handle_owners.h"
#include "hex_digit.h"

namespace {

enum class text_encoding { bytes, utf16_little, utf16_big };

constexpr int END_OF_TEXT = -1;

// The characters of an open ID file, one at a time with one of lookahead,
// read through a small buffer: a file may be large, and only its first ID
// matters. Each character's offset in the file is kept for the log.
struct id_text {
    HANDLE file;
    uint8_t buffer[512];
    DWORD length = 0;
    DWORD position = 0;
    unsigned long buffer_offset = 0;  // of buffer[0] in the file
    text_encoding encoding = text_encoding::bytes;
    int peeked = 0;
    unsigned long peeked_at = 0;
    bool have_peeked = false;
    DWORD read_error = 0;  // of a ReadFile that failed, which ends the text
};

int next_byte(id_text &text)
{
    if (text.position == text.length) {
        text.buffer_offset += text.length;
        text.position = 0;
        if (!ReadFile(text.file, text.buffer, sizeof text.buffer, &text.length, nullptr)) {
            text.read_error = GetLastError();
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
        text.peeked_at = text.buffer_offset + text.position;
        text.peeked = next_char(text);
        text.have_peeked = true;
    }
    return text.peeked;
}

void take_char(id_text &text)
{
    text.have_peeked = false;
}

// Starts the text at the beginning of the file, past a byte-order mark, in
// the encoding the mark names.
void start_text(id_text &text, HANDLE file)
{
    text = id_text{};
    text.file = file;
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

// Reads one byte's digits, c being the first: two digits, or one before
// anything that is no digit. Counts the digits.
uint8_t read_digits(id_text &text, int c, unsigned long &digits)
{
    int value = hex_digit_value(c);
    take_char(text);
    digits++;
    int low = hex_digit_value(peek_char(text));
    if (low >= 0) {
        value = value << 4 | low;
        take_char(text);
        digits++;
    }
    return static_cast<uint8_t>(value);
}

// What the strict reading found wrong.
struct fault {
    char what[32];          // "'0x'", "vertical tab", "19 digits in a row"
    unsigned long at = 0;   // byte offset in the file
    int index = 0;          // for a malformed file: the byte that failed
    int result = 0;         // and the read's result: -1 the end, 0 another character
};

// The strict reading. A run of digits that holds the whole ID (no white
// space between its bytes) must be of even length: 19 or 21 digits are a
// mistyped ID, not another card.
id_reading read_strict(id_text &text, std::span<uint8_t> id, fault &found)
{
    memset(id.data(), 0, id.size());
    bool one_run = true;
    unsigned long run_at = 0;
    unsigned long run_digits = 0;
    for (size_t i = 0; i < id.size(); i++) {
        int c = peek_char(text);
        while (is_white_space(c)) {
            if (i > 0) one_run = false;
            take_char(text);
            c = peek_char(text);
        }
        if (hex_digit_value(c) < 0) {
            found.index = static_cast<int>(i);
            found.result = c == END_OF_TEXT ? -1 : 0;
            return id_reading::malformed;
        }
        if (i == 0) run_at = text.peeked_at;
        unsigned long digits_before = run_digits;
        id[i] = read_digits(text, c, run_digits);
        // "0x" is a prefix, not a byte 00 followed by junk: without this a
        // "0x11" as the last byte would hand the game another card.
        int next = peek_char(text);
        if (c == '0' && run_digits - digits_before == 1 && (next == 'x' || next == 'X')) {
            found.index = static_cast<int>(i);
            found.result = 0;
            return id_reading::malformed;
        }
    }
    if (one_run) {
        while (hex_digit_value(peek_char(text)) >= 0) {
            take_char(text);
            run_digits++;
        }
        if (run_digits % 2 != 0) {
            snprintf(found.what, sizeof found.what, "%lu digits in a row", run_digits);
            found.at = run_at;
            return id_reading::misspelled;
        }
    }
    return id_reading::read;
}

// True when the text holds id_bytes bytes of hex digits once prefixes ("0x"),
// separators and the white space the strict reading does not take are passed
// over: the player's ID in another spelling. found names the first of them.
bool find_other_spelling(id_text &text, size_t id_bytes, fault &found)
{
    bool noted = false;
    auto note = [&](const char *what, unsigned long at) {
        if (noted) return;
        snprintf(found.what, sizeof found.what, "%s", what);
        found.at = at;
        noted = true;
    };
    unsigned long digits = 0;
    for (size_t i = 0; i < id_bytes; i++) {
        int c = peek_char(text);
        for (;; c = peek_char(text)) {
            if (is_white_space(c)) {
            } else if (c == '\v') {
                note("vertical tab", text.peeked_at);
            } else if (c == '\f') {
                note("form feed", text.peeked_at);
            } else if (c > 0 && c < 0x80 && strchr("-:.,;_+", c) != nullptr) {
                char quoted[4] = {'\'', static_cast<char>(c), '\'', '\0'};
                note(quoted, text.peeked_at);
            } else {
                break;
            }
            take_char(text);
        }
        if (c == '0') {
            unsigned long at = text.peeked_at;
            take_char(text);
            int x = peek_char(text);
            if (x == 'x' || x == 'X') {
                note(x == 'x' ? "'0x'" : "'0X'", at);
                take_char(text);
                c = peek_char(text);
            } else {
                // The 0 was the byte's first digit.
                int low = hex_digit_value(x);
                if (low >= 0) take_char(text);
                continue;
            }
        }
        if (hex_digit_value(c) < 0) {
            return false;
        }
        read_digits(text, c, digits);
    }
    return noted;
}

void log_misspelling(const id_file_target &file, const fault &found)
{
    debug_print("Cardgate DLL: %s: %s at byte %lu: write the ID as hex digit pairs\n", file.shown, found.what,
                found.at);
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

id_reading load_hex_id(const id_file_target &file, std::span<uint8_t> id, bool quiet)
{
    if (!file.named) {
        // An empty name names no file; a name too long to build, a file no call can reach.
        if (file.path[0] == L'\0') return id_reading::missing;
        if (!quiet) debug_print("Cardgate DLL: %s: cannot be read now: error 206; left unchanged\n", file.shown);
        return id_reading::unreadable;
    }
    // Others may go on reading, writing and replacing it: another host's
    // replace must not fail because this one reads.
    win32::unique_file opened{CreateFileW(file.name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!opened) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesW(file.name);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return id_reading::missing;
        }
        // There, but held, locked or barred: the player's file all the same.
        if (!quiet) {
            debug_print("Cardgate DLL: %s: cannot be read now: error %lu; left unchanged, tried again next scan\n",
                        file.shown, error);
        }
        return id_reading::unreadable;
    }
    if (GetFileType(opened.get()) != FILE_TYPE_DISK) {
        if (!quiet) debug_print("Cardgate DLL: %s: not a file\n", file.shown);
        return id_reading::not_a_file;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(opened.get(), &size) && static_cast<uint64_t>(size.QuadPart) > ID_FILE_MOST_BYTES) {
        if (!quiet) {
            // A double holds any file size exactly enough, and the Windows printf formats it.
            debug_print("Cardgate DLL: %s: %.0f bytes, far more than an ID: malformed\n", file.shown,
                        static_cast<double>(size.QuadPart));
        }
        return id_reading::malformed;
    }

    id_text text;
    start_text(text, opened.get());
    fault found{};
    id_reading reading = read_strict(text, id, found);
    if (reading == id_reading::malformed && text.read_error == 0) {
        fault spelling{};
        LARGE_INTEGER start{};
        if (SetFilePointerEx(opened.get(), start, nullptr, FILE_BEGIN)) {
            start_text(text, opened.get());
            if (find_other_spelling(text, id.size(), spelling)) {
                found = spelling;
                reading = id_reading::misspelled;
            }
        }
    }
    if (text.read_error != 0) {
        if (!quiet) {
            debug_print("Cardgate DLL: %s: cannot be read now: error %lu; left unchanged, tried again next scan\n",
                        file.shown, text.read_error);
        }
        return id_reading::unreadable;
    }
    if (!quiet && reading == id_reading::misspelled) {
        log_misspelling(file, found);
    } else if (!quiet && reading == id_reading::malformed) {
        debug_print("Cardgate DLL: %s: fscanf[%i] failed: %i\n", file.shown, found.index, found.result);
    }
    return reading == id_reading::malformed && size.QuadPart == 0 ? id_reading::empty : reading;
}
