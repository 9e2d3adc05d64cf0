#include "key_layout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "device_names.h"
#include "key_names.h"

namespace {

// Column c of the slider is cells 2c (upper) and 2c + 1 (lower). The upper
// cells run left to right along the digit row and the row below it in turn
// (E 4 R 5 ...), the lower cells along the home row and the bottom row
// (D C F V ...): each row of 16 climbs steadily rightwards, keys a half key
// apart, the lower row under the upper one.
constexpr std::string_view UPPER_ROW[16] = {"E", "4", "R", "5", "T", "6", "Y", "7",
                                            "U", "8", "I", "9", "O", "0", "P", "MINUS"};
constexpr std::string_view LOWER_ROW[16] = {"D", "C", "F", "V",     "G", "B",      "H",         "N",
                                            "J", "M", "K", "COMMA", "L", "PERIOD", "SEMICOLON", "SLASH"};
// Beam 0 is the lowest: the left hand's bottom row, then its home row, then its top row.
constexpr std::string_view BEAM_KEYS[BEAM_COUNT] = {"Z", "X", "A", "S", "Q", "W"};

uint8_t known_key(std::string_view name)
{
    return *virtual_key_from_name(name);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

// "cell12" -> 12 when below `count`.
std::optional<size_t> indexed(std::string_view name, std::string_view prefix, size_t count)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    size_t index = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size() || index >= count) return std::nullopt;
    return index;
}

// What a key is bound to, for the message about a key bound twice.
struct Binding {
    std::string what;  // "cell 5", "beam 0"
    size_t line = 0;
};

class LayoutReader {
public:
    explicit LayoutReader(const std::string &file_name) : file_name_(file_name) {}

    KeyLayout read(std::string_view text)
    {
        size_t line_number = 0;
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            ++line_number;
            if (line_number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // UTF-8 mark
            take_line(trimmed(line), line_number);
        }
        return layout_;
    }

private:
    [[noreturn]] void fail(size_t line, const std::string &why) const
    {
        throw KeyLayoutError(file_name_ + " line " + std::to_string(line) + ": " + why);
    }

    void take_line(std::string_view line, size_t number)
    {
        if (line.empty() || line.front() == ';' || line.front() == '#') return;
        if (line.front() == '[') {
            if (line.back() != ']') fail(number, "a section name needs a closing ]: \"" + std::string(line) + "\"");
            std::string section = lower_case(trimmed(line.substr(1, line.size() - 2)));
            if (section != "keys") fail(number, "unknown section [" + section + "] (the layout is in [keys])");
            in_keys_ = true;
            return;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            fail(number, "not a setting (name = value): \"" + std::string(line) + "\"");
        }
        if (!in_keys_) fail(number, "a setting before the [keys] section");
        std::string name = lower_case(trimmed(line.substr(0, equals)));
        std::string_view value = trimmed(line.substr(equals + 1));
        for (const auto &[seen, line_seen] : settings_seen_) {
            if (seen == name) fail(number, name + " is set twice (first on line " + std::to_string(line_seen) + ")");
        }
        settings_seen_.emplace_back(name, number);

        if (name == "pressure") {
            unsigned pressure = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), pressure);
            if (value.empty() || error != std::errc() || end != value.data() + value.size() || pressure < 1 ||
                pressure > 255) {
                fail(number, "pressure must be a number from 1 to 255, got \"" + std::string(value) + "\"");
            }
            layout_.pressure = static_cast<uint8_t>(pressure);
        } else if (auto cell = indexed(name, "cell", CELL_COUNT)) {
            layout_.cells[*cell] = bind(value, "cell " + std::to_string(*cell), number);
        } else if (auto beam = indexed(name, "beam", BEAM_COUNT)) {
            layout_.beams[*beam] = bind(value, "beam " + std::to_string(*beam), number);
        } else {
            fail(number, "unknown setting \"" + name + "\" (settings: cell0 to cell31, beam0 to beam5, pressure)");
        }
    }

    // The code of `value` for `what`; an empty value binds no key.
    uint8_t bind(std::string_view value, const std::string &what, size_t number)
    {
        if (value.empty()) return 0;
        std::optional<uint8_t> code = virtual_key_from_name(value);
        if (!code) {
            fail(number,
                 "unknown key name \"" + std::string(value) + "\" for " + what + " (use " + KEY_NAME_HINT + ")");
        }
        Binding &earlier = bound_[*code];
        if (earlier.line != 0) {
            fail(number, "key " + virtual_key_name(*code) + " is bound twice: to " + earlier.what + " on line " +
                             std::to_string(earlier.line) + " and to " + what + " here");
        }
        earlier = Binding{what, number};
        return *code;
    }

    const std::string &file_name_;
    KeyLayout layout_{};
    bool in_keys_ = false;
    std::vector<std::pair<std::string, size_t>> settings_seen_;
    std::array<Binding, 256> bound_{};
};

}  // namespace

KeyLayout default_key_layout()
{
    KeyLayout layout;
    for (size_t column = 0; column < CELL_COUNT / 2; ++column) {
        layout.cells[2 * column] = known_key(UPPER_ROW[column]);
        layout.cells[2 * column + 1] = known_key(LOWER_ROW[column]);
    }
    for (size_t beam = 0; beam < BEAM_COUNT; ++beam) {
        layout.beams[beam] = known_key(BEAM_KEYS[beam]);
    }
    return layout;
}

KeyLayout parse_key_layout(std::string_view text, const std::string &file_name)
{
    return LayoutReader(file_name).read(text);
}

std::string path_text(const std::filesystem::path &path)
{
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

KeyLayout load_key_layout(const std::filesystem::path &path)
{
    std::string shown = path_text(path);
    // Looked at before opening: opening a device can block for good.
    if (names_a_device(shown)) {
        throw KeyLayoutError(shown + ": names a device (such as CON, NUL or COM1), not a key-layout file");
    }
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        throw KeyLayoutError(shown + ": a folder, not a key-layout file");
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw KeyLayoutError(shown + ": not a file");
    }
    auto too_large = [&] {
        return KeyLayoutError(shown + ": more than " + std::to_string(KEY_LAYOUT_MOST_BYTES) +
                              " bytes, far more than a key layout");
    };
    uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > KEY_LAYOUT_MOST_BYTES) throw too_large();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw KeyLayoutError(shown + ": cannot be read (is the name right?)");
    }
    // At most one byte more than the limit, in case the file grew since.
    std::string text(KEY_LAYOUT_MOST_BYTES + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        throw KeyLayoutError(shown + ": cannot be read");
    }
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > KEY_LAYOUT_MOST_BYTES) throw too_large();
    return parse_key_layout(text, shown);
}

std::string key_layout_text(const KeyLayout &layout)
{
    std::string text = "[keys]\r\n";
    text += "pressure=" + std::to_string(layout.pressure) + "\r\n";
    for (size_t i = 0; i < CELL_COUNT; ++i) {
        text += "cell" + std::to_string(i) + "=" + (layout.cells[i] ? virtual_key_name(layout.cells[i]) : "") + "\r\n";
    }
    for (size_t k = 0; k < BEAM_COUNT; ++k) {
        text += "beam" + std::to_string(k) + "=" + (layout.beams[k] ? virtual_key_name(layout.beams[k]) : "") + "\r\n";
    }
    return text;
}

bool key_layout_binds_anything(const KeyLayout &layout)
{
    auto bound = [](uint8_t code) { return code != 0; };
    return std::any_of(layout.cells.begin(), layout.cells.end(), bound) ||
           std::any_of(layout.beams.begin(), layout.beams.end(), bound);
}
