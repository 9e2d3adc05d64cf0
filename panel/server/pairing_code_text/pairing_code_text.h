// The pairing code as text, apart from where it comes from: what a code may
// look like, the comparison with a code a browser gives, and the reading of
// a remembered file's bytes. Plain C++, so it is also fuzzed natively.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// 16 characters of a 32-letter alphabet without look-alikes (no 0/o, 1/l).
inline constexpr std::string_view PAIRING_CODE_ALPHABET = "abcdefghijkmnpqrstuvwxyz23456789";
inline constexpr size_t PAIRING_CODE_LENGTH = 16;

// True for a code new_pairing_code could have drawn.
bool is_pairing_code(std::string_view text);

// True when `given` is exactly `expected`; the time taken depends only on
// the length of `expected`.
bool codes_match(std::string_view expected, std::string_view given);

// The code that a remembered file's bytes hold: the code, then nothing but
// line ends and spaces. Nullopt when the bytes hold anything else.
std::optional<std::string_view> code_in_remembered_text(std::string_view text);
