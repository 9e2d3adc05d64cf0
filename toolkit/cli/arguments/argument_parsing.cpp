#include "argument_parsing.h"

#include <cctype>

#include "hex_digit.h"

namespace {

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

}  // namespace

long parse_number(std::string_view text, long min, long max, std::string_view what)
{
    std::string range = std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", got " + quoted(text);
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.size() > 9) {
        throw UsageError(range);
    }
    // Nine hex digits need 36 bits: more than a long holds on Windows.
    long long value = 0;
    for (char c : digits) {
        int digit = base == 16 ? hex_digit_value(c) : (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : -1);
        if (digit < 0) {
            throw UsageError(range);
        }
        value = value * base + digit;
    }
    if (value < min || value > max) {
        throw UsageError(range);
    }
    return static_cast<long>(value);
}

std::vector<uint8_t> parse_hex_bytes(std::string_view text, size_t min_bytes, size_t max_bytes, std::string_view what)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (hex_digit_value(text[i]) < 0) {
            throw UsageError(std::string(what) + " has a character that is no hex digit, '" + text[i] +
                             "' at position " + std::to_string(i + 1) + " of " + quoted(text));
        }
    }
    if (text.size() % 2 != 0 || text.size() < 2 * min_bytes || text.size() > 2 * max_bytes) {
        std::string expected = min_bytes == max_bytes ? std::to_string(2 * min_bytes)
                                                      : "an even number from " + std::to_string(2 * min_bytes) +
                                                            " to " + std::to_string(2 * max_bytes) + " of";
        throw UsageError(std::string(what) + " must be " + expected + " hex digits, got " +
                         std::to_string(text.size()));
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(hex_digit_value(text[i]) * 16 + hex_digit_value(text[i + 1])));
    }
    return bytes;
}
