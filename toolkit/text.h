// Small text helpers that the tools, the tests and the benchmarks all need:
// hex digits of bytes, a list joined into one line, and the conversions
// between UTF-8 (the programs' std::string) and UTF-16 (the wide Win32 API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Two upper-case hex digits per byte, with `separator` between bytes.
std::string hex_text(const uint8_t *bytes, size_t count, std::string_view separator = "");

// The words with `separator` between them, e.g. "a, b, c".
std::string joined(const std::vector<std::string> &words, std::string_view separator = ", ");

// Invalid sequences become U+FFFD, so a conversion never fails.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// Text in the system's narrow (ANSI) code page, as OutputDebugStringA sends it.
std::string utf8_from_ansi(std::string_view text);

// UTF-16 text in a Windows code page; what the code page cannot show becomes '?'.
std::string in_code_page(unsigned code_page, std::wstring_view text);
