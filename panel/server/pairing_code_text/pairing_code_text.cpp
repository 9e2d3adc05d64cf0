/*
 * Checks text against the code's length and alphabet, trims line ends and spaces after a
 * remembered code, and compares two codes without stopping at a mismatch.
 */
#include "pairing_code_text.h"

bool is_pairing_code(std::string_view text)
{
    return text.size() == PAIRING_CODE_LENGTH &&
           text.find_first_not_of(PAIRING_CODE_ALPHABET) == std::string_view::npos;
}

std::optional<std::string_view> code_in_remembered_text(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    if (!is_pairing_code(text)) return std::nullopt;
    return text;
}

bool codes_match(std::string_view expected, std::string_view given)
{
    size_t difference = expected.size() ^ given.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        // Past the end of `given` compare with a NUL, which no code holds.
        unsigned char theirs = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        // OR only sets bits, so one mismatch anywhere survives to the end: 'a' against 'b' leaves
        // 3.
        difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
    }
    return difference == 0;
}
