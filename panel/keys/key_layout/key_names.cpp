#include "key_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

struct NamedKey {
    std::string_view name;
    uint8_t code;
};

// Names beyond the letters, digits and F-keys, which are worked out. Where a
// key has two common names both are here; the first one is shown.
constexpr NamedKey NAMED_KEYS[] = {
    {"SEMICOLON", 0xBA},  {"EQUALS", 0xBB},   {"PLUS", 0xBB},        {"COMMA", 0xBC},     {"MINUS", 0xBD},
    {"PERIOD", 0xBE},     {"SLASH", 0xBF},    {"GRAVE", 0xC0},       {"BACKQUOTE", 0xC0}, {"LBRACKET", 0xDB},
    {"BACKSLASH", 0xDC},  {"RBRACKET", 0xDD}, {"APOSTROPHE", 0xDE},  {"QUOTE", 0xDE},     {"OEM102", 0xE2},
    {"SPACE", 0x20},      {"ENTER", 0x0D},    {"RETURN", 0x0D},      {"TAB", 0x09},       {"BACKSPACE", 0x08},
    {"ESCAPE", 0x1B},     {"ESC", 0x1B},      {"CAPSLOCK", 0x14},    {"SHIFT", 0x10},     {"LSHIFT", 0xA0},
    {"RSHIFT", 0xA1},     {"CONTROL", 0x11},  {"CTRL", 0x11},        {"LCONTROL", 0xA2},  {"RCONTROL", 0xA3},
    {"ALT", 0x12},        {"LALT", 0xA4},     {"RALT", 0xA5},        {"LEFT", 0x25},      {"UP", 0x26},
    {"RIGHT", 0x27},      {"DOWN", 0x28},     {"INSERT", 0x2D},      {"DELETE", 0x2E},    {"HOME", 0x24},
    {"END", 0x23},        {"PAGEUP", 0x21},   {"PAGEDOWN", 0x22},    {"MULTIPLY", 0x6A},  {"ADD", 0x6B},
    {"SEPARATOR", 0x6C},  {"SUBTRACT", 0x6D}, {"DECIMAL", 0x6E},     {"DIVIDE", 0x6F},    {"NUMLOCK", 0x90},
    {"SCROLLLOCK", 0x91}, {"PAUSE", 0x13},    {"PRINTSCREEN", 0x2C},
};

std::string upper_case(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// The number after `prefix` in `name` when it is from `low` to `high`.
std::optional<unsigned> numbered(std::string_view name, std::string_view prefix, unsigned low, unsigned high)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    unsigned number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

std::optional<uint8_t> code_from_number(std::string_view text)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1 || number > 254) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(number);
}

}  // namespace

const char KEY_NAME_HINT[] =
    "a letter, a digit, F1-F24, NUMPAD0-9, SEMICOLON, COMMA, PERIOD, SLASH, MINUS, EQUALS, LBRACKET, RBRACKET, "
    "BACKSLASH, APOSTROPHE, GRAVE, an arrow or editing key, or a virtual-key code from 1 to 254 (such as 0x41)";

std::optional<uint8_t> virtual_key_from_name(std::string_view name)
{
    std::string upper = upper_case(name);
    if (upper.size() == 1 &&
        (std::isupper(static_cast<unsigned char>(upper[0])) || std::isdigit(static_cast<unsigned char>(upper[0])))) {
        return static_cast<uint8_t>(upper[0]);  // 'A'-'Z' and '0'-'9' are their own codes
    }
    if (auto f = numbered(upper, "F", 1, 24)) return static_cast<uint8_t>(0x70 + *f - 1);
    if (auto digit = numbered(upper, "NUMPAD", 0, 9)) return static_cast<uint8_t>(0x60 + *digit);
    for (const NamedKey &key : NAMED_KEYS) {
        if (key.name == upper) return key.code;
    }
    if (!upper.empty() && std::isdigit(static_cast<unsigned char>(upper[0]))) return code_from_number(name);
    return std::nullopt;
}

std::string virtual_key_name(uint8_t code)
{
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    if (code >= 0x70 && code <= 0x87) return "F" + std::to_string(code - 0x70 + 1);
    if (code >= 0x60 && code <= 0x69) return "NUMPAD" + std::to_string(code - 0x60);
    for (const NamedKey &key : NAMED_KEYS) {
        if (key.code == code) return std::string(key.name);
    }
    char number[8];
    std::snprintf(number, sizeof number, "0x%02X", code);
    return number;
}
