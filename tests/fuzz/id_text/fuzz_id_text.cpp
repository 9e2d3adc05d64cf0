// The ID text reader under libFuzzer, with its properties checked against a
// plain model of the rules, for an Aime ID (10 bytes) and a FeliCa IDm (8):
// an accepted text gives the first whole ID of the file, read byte by byte
// after only the byte-order mark and the white space the rules allow;
// the reader accepts whenever the model does; a refusal that names a byte
// names one inside the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "id_text.h"

namespace {

int hex_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool white(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of the file after its byte-order mark.
std::vector<int> characters(const uint8_t *data, size_t size)
{
    std::vector<int> text;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        for (size_t i = 3; i < size; i++)
            text.push_back(data[i]);
    } else if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        bool little = data[0] == 0xFF;
        for (size_t i = 2; i + 1 < size; i += 2)
            text.push_back(little ? data[i] | data[i + 1] << 8 : data[i] << 8 | data[i + 1]);
    } else {
        for (size_t i = 0; i < size; i++)
            text.push_back(data[i]);
    }
    return text;
}

// The model: per byte, white space, then two digits, or one before anything
// that is no digit; a lone 0 before an x is a prefix, never a byte. A text
// whose ID bytes all stand in one unbroken run is refused when that run, to
// its end, is of odd length.
std::optional<std::vector<uint8_t>> model(const std::vector<int> &text, size_t bytes)
{
    std::vector<uint8_t> id;
    size_t i = 0, run_start = 0;
    bool one_run = true;
    for (size_t b = 0; b < bytes; b++) {
        size_t before = i;
        while (i < text.size() && white(text[i]))
            i++;
        if (b > 0 && i != before) one_run = false;
        if (i == text.size() || hex_value(text[i]) < 0) return std::nullopt;
        if (b == 0) run_start = i;
        int value = hex_value(text[i++]);
        if (i < text.size() && hex_value(text[i]) >= 0) {
            value = value << 4 | hex_value(text[i++]);
        } else if (value == 0 && i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
            return std::nullopt;
        }
        id.push_back(uint8_t(value));
    }
    if (one_run) {
        while (i < text.size() && hex_value(text[i]) >= 0)
            i++;
        if ((i - run_start) % 2 != 0) return std::nullopt;
    }
    return id;
}

void check(const uint8_t *data, size_t size, size_t bytes)
{
    uint8_t id[16];
    id_text_fault fault;
    id_text_outcome outcome = read_id_text(std::span<const uint8_t>(data, size), std::span<uint8_t>(id, bytes), fault);
    std::optional<std::vector<uint8_t>> expected = model(characters(data, size), bytes);

    // A memory source never fails; a text the model accepts is read, as the
    // first whole ID it holds, and nothing else is.
    FUZZ_CHECK(outcome != id_text_outcome::unreadable);
    FUZZ_CHECK(!expected || outcome == id_text_outcome::id);
    FUZZ_CHECK(outcome != id_text_outcome::id || expected);
    FUZZ_CHECK(outcome != id_text_outcome::id || std::memcmp(id, expected->data(), bytes) == 0);
    // A refusal that names a byte names one inside the file, and a malformed
    // text an ID byte inside the ID.
    bool names_a_byte =
        outcome == id_text_outcome::misspelled || (outcome == id_text_outcome::malformed && !fault.at_end);
    FUZZ_CHECK(!names_a_byte || fault.at < size);
    FUZZ_CHECK(outcome != id_text_outcome::malformed || (fault.index >= 0 && size_t(fault.index) < bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    check(data, size, 10);
    check(data, size, 8);
    return 0;
}
