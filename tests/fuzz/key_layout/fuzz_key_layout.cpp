// The panel's key-layout file against a plain model of its format: every
// text the model takes gives the model's mapping (each cell's and each
// beam's key, the pressure), every text it refuses gives a KeyLayoutError
// naming the file and the first line the model refuses. A layout that
// loads also reads back the same from the file the panel writes for it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "held_keys.h"
#include "key_layout.h"
#include "key_names.h"

namespace {

const std::string FILE_NAME = "pads.ini";

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

bool all_digits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "cell7" with 0 <= 7 < count, no leading zero.
std::optional<size_t> slot(std::string_view name, std::string_view prefix, size_t count)
{
    if (!name.starts_with(prefix)) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (!all_digits(digits) || digits.size() > 2 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    size_t index = std::stoul(std::string(digits));
    return index < count ? std::optional<size_t>(index) : std::nullopt;
}

struct ModelResult {
    KeyLayout layout{};
    size_t refused_line = 0;  // 0: taken
};

// A [keys] section of name = value lines; ';' and '#' start comments; each
// setting once, each key once; cell0-cell31 and beam0-beam5 take a key name
// or nothing, pressure a decimal number from 1 to 255.
ModelResult model_parse(std::string_view text)
{
    ModelResult result;
    bool in_keys = false;
    bool set[CELL_COUNT + BEAM_COUNT + 1] = {};
    bool key_used[256] = {};
    size_t number = 0;
    auto refuse = [&] {
        result.refused_line = number;
        return result;
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.size() < 2 || line.back() != ']' || lower(trimmed(line.substr(1, line.size() - 2))) != "keys")
                return refuse();
            in_keys = true;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || !in_keys) return refuse();
        std::string name = lower(trimmed(line.substr(0, equals)));
        std::string_view value = trimmed(line.substr(equals + 1));
        auto cell = slot(name, "cell", CELL_COUNT);
        auto beam = slot(name, "beam", BEAM_COUNT);
        size_t setting = cell ? *cell : beam ? CELL_COUNT + *beam : CELL_COUNT + BEAM_COUNT;
        if (!cell && !beam && name != "pressure") return refuse();
        if (set[setting]) return refuse();
        set[setting] = true;
        if (!cell && !beam) {
            if (!all_digits(value)) return refuse();
            while (value.size() > 1 && value[0] == '0')
                value.remove_prefix(1);
            unsigned pressure = value.size() > 3 ? 1000 : std::stoul(std::string(value));
            if (pressure < 1 || pressure > 255) return refuse();
            result.layout.pressure = static_cast<uint8_t>(pressure);
            continue;
        }
        uint8_t code = 0;
        if (!value.empty()) {
            std::optional<uint8_t> named = virtual_key_from_name(value);
            if (!named || key_used[*named]) return refuse();
            key_used[*named] = true;
            code = *named;
        }
        (cell ? result.layout.cells[*cell] : result.layout.beams[*beam]) = code;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    ModelResult model = model_parse(text);
    KeyLayout layout;
    try {
        layout = parse_key_layout(text, FILE_NAME);
    } catch (const KeyLayoutError &error) {
        FUZZ_CHECK(model.refused_line != 0);
        std::string prefix = FILE_NAME + " line " + std::to_string(model.refused_line) + ": ";
        FUZZ_CHECK(std::string_view(error.what()).starts_with(prefix));
        return 0;
    }
    FUZZ_CHECK(model.refused_line == 0);
    FUZZ_CHECK(layout.cells == model.layout.cells);
    FUZZ_CHECK(layout.beams == model.layout.beams);
    FUZZ_CHECK(layout.pressure == model.layout.pressure);

    // What the panel writes reads back the same, and each key shows by a
    // name that reads back as that key.
    FUZZ_CHECK(parse_key_layout(key_layout_text(layout), FILE_NAME) == layout);
    size_t bound = 0;
    for (uint8_t code : layout.cells)
        bound += code != 0;
    for (uint8_t code : layout.beams)
        bound += code != 0;
    HeldKeys keys = bound_keys(layout);
    FUZZ_CHECK(keys.count() == bound);
    FUZZ_CHECK(key_layout_binds_anything(layout) == (bound != 0));
    for (size_t code = 1; code < keys.size(); ++code) {
        if (keys[code]) FUZZ_CHECK(virtual_key_from_name(virtual_key_name(code)) == code);
    }
    return 0;
}
