// The code that lets a browser take control: drawn anew for each run from the
// system's cryptographic random source, and compared in constant time so the
// time a refusal takes tells nothing about how much of a guess was right.
#pragma once

#include <string>
#include <string_view>

// 16 characters of a 32-letter alphabet without look-alikes (no 0/o, 1/l):
// 80 random bits. Throws std::runtime_error when the random source fails.
std::string new_pairing_code();

// True when `given` is exactly `expected`; the time taken depends only on
// the length of `expected`.
bool codes_match(std::string_view expected, std::string_view given);
