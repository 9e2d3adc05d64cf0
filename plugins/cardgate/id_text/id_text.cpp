#include "id_text.h"

#include <stdio.h>
#include <string.h>

#include "hex_digit.h"

namespace {

enum class text_encoding { bytes, utf16_little, utf16_big };

constexpr int END_OF_TEXT = -1;

// The characters of the text, one at a time with one of lookahead, read
// through a small buffer: a file may be large, and only its first ID
// matters. Each character's offset is kept for the fault.
struct id_text {
    const id_text_source *source;
    uint8_t buffer[512];
    size_t length = 0;
    size_t position = 0;
    unsigned long buffer_offset = 0;  // of buffer[0] in the text
    text_encoding encoding = text_encoding::bytes;
    int peeked = 0;
    unsigned long peeked_at = 0;
    bool have_peeked = false;
    bool failed = false;  // the source failed, which ends the text
};

int next_byte(id_text &text)
{
    if (text.position == text.length) {
        text.buffer_offset += static_cast<unsigned long>(text.length);
        text.position = 0;
        text.length = 0;
        if (text.failed) return END_OF_TEXT;
        size_t got = 0;
        if (!text.source->read(text.source->context, text.buffer, sizeof text.buffer, got)) {
            text.failed = true;
            got = 0;
        }
        text.length = got < sizeof text.buffer ? got : sizeof text.buffer;
        if (text.length == 0) return END_OF_TEXT;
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
        text.peeked_at = text.buffer_offset + static_cast<unsigned long>(text.position);
        text.peeked = next_char(text);
        text.have_peeked = true;
    }
    return text.peeked;
}

void take_char(id_text &text)
{
    text.have_peeked = false;
}

// Starts the text at its first byte, past a byte-order mark, in the
// encoding the mark names.
void start_text(id_text &text, const id_text_source &source)
{
    text = id_text{};
    text.source = &source;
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

// Per byte, as a "%02x " scan reads it: white space, then two digits, or one
// before anything that is no digit. So "1 2 3" gives 01 02 03 and "ABC 1"
// gives AB 0C 01. Only a single unbroken run that holds the whole ID must be
// of even length: 19 or 21 digits in a row are a mistyped ID, not another
// card.
id_text_outcome read_strict(id_text &text, std::span<uint8_t> id, id_text_fault &fault)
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
            fault.index = static_cast<int>(i);
            fault.result = c == END_OF_TEXT ? -1 : 0;
            fault.at_end = c == END_OF_TEXT;
            fault.at = text.peeked_at;
            return id_text_outcome::malformed;
        }
        if (i == 0) run_at = text.peeked_at;
        unsigned long digits_before = run_digits;
        id[i] = read_digits(text, c, run_digits);
        // "0x" is a prefix, not a byte 00 followed by junk: without this a
        // "0x11" as the last byte would hand the game another card.
        int next = peek_char(text);
        if (c == '0' && run_digits - digits_before == 1 && (next == 'x' || next == 'X')) {
            fault.index = static_cast<int>(i);
            fault.result = 0;
            fault.at = text.peeked_at;
            return id_text_outcome::malformed;
        }
    }
    if (one_run) {
        // The run that holds the whole ID, to its end.
        while (hex_digit_value(peek_char(text)) >= 0) {
            take_char(text);
            run_digits++;
        }
        if (run_digits % 2 != 0) {
            snprintf(fault.what, sizeof fault.what, "%lu digits in a row", run_digits);
            fault.at = run_at;
            return id_text_outcome::misspelled;
        }
    }
    return id_text_outcome::id;
}

// True when the text holds id_bytes bytes of hex digits once prefixes ("0x"),
// separators and the white space the strict reading does not take are passed
// over: the player's ID in another spelling. fault names the first of them.
bool find_other_spelling(id_text &text, size_t id_bytes, id_text_fault &fault)
{
    bool noted = false;
    auto note = [&](const char *what, unsigned long at) {
        if (noted) return;
        snprintf(fault.what, sizeof fault.what, "%s", what);
        fault.at = at;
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

struct memory_source {
    std::span<const uint8_t> bytes;
    size_t position;
};

bool read_memory(void *context, uint8_t *buffer, size_t capacity, size_t &length)
{
    memory_source &source = *static_cast<memory_source *>(context);
    size_t left = source.bytes.size() - source.position;
    length = left < capacity ? left : capacity;
    if (length > 0) memcpy(buffer, source.bytes.data() + source.position, length);
    source.position += length;
    return true;
}

bool restart_memory(void *context)
{
    static_cast<memory_source *>(context)->position = 0;
    return true;
}

}  // namespace

id_text_outcome read_id_text(const id_text_source &source, std::span<uint8_t> id, id_text_fault &fault)
{
    fault = id_text_fault{};
    id_text text;
    start_text(text, source);
    id_text_outcome outcome = read_strict(text, id, fault);
    if (outcome == id_text_outcome::malformed && !text.failed && source.restart(source.context)) {
        id_text_fault spelling{};
        start_text(text, source);
        if (find_other_spelling(text, id.size(), spelling)) {
            fault = spelling;
            outcome = id_text_outcome::misspelled;
        }
    }
    return text.failed ? id_text_outcome::unreadable : outcome;
}

id_text_outcome read_id_text(std::span<const uint8_t> bytes, std::span<uint8_t> id, id_text_fault &fault)
{
    memory_source memory{bytes, 0};
    id_text_source source{read_memory, restart_memory, &memory};
    return read_id_text(source, id, fault);
}
