#include "text.h"

#include <windows.h>

namespace {

std::wstring wide_from(UINT code_page, std::string_view text)
{
    // The API reports a length of 0 as an error, so empty text is answered here. Passing the
    // explicit size also keeps a terminator out of the measured length.
    if (text.empty()) return {};
    int length = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

std::string hex_text(const uint8_t *bytes, size_t count, std::string_view separator)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

std::string joined(const std::vector<std::string> &words, std::string_view separator)
{
    std::string text;
    for (const std::string &word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

std::wstring wide_from_utf8(std::string_view text)
{
    return wide_from(CP_UTF8, text);
}

std::string utf8_from_ansi(std::string_view text)
{
    return utf8_from_wide(wide_from(CP_ACP, text));
}

std::string utf8_from_wide(std::wstring_view text)
{
    return in_code_page(CP_UTF8, text);
}

std::string in_code_page(unsigned code_page, std::wstring_view text)
{
    if (text.empty()) return {};
    int length =
        WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}
