// Parsing of the tools' command-line words, with messages that name what was
// wrong, so that a bad command stops before anything is written anywhere.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A bad command line; the text is the one-line message for the user.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A whole number from `min` to `max`, in decimal or with a 0x prefix in hex.
// `what` names the value in the message, e.g. "the coin count".
long parse_number(std::string_view text, long min, long max, std::string_view what);

// Hex digits, two per byte, giving from `min_bytes` to `max_bytes` bytes.
std::vector<uint8_t> parse_hex_bytes(std::string_view text, size_t min_bytes, size_t max_bytes, std::string_view what);
