// A remembered pairing-code file's bytes, as the panel reads them: a code is
// taken only when the file holds one of the codes the panel draws followed by
// nothing but line ends and spaces, and then it is exactly those 16 letters.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "pairing_code_text.h"

namespace {

bool is_code_by_rule(std::string_view text)
{
    if (text.size() != PAIRING_CODE_LENGTH) return false;
    for (char c : text) {
        if (PAIRING_CODE_ALPHABET.find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(is_pairing_code(text) == is_code_by_rule(text));

    bool rest_is_line_ends = text.size() >= PAIRING_CODE_LENGTH &&
                             text.find_first_not_of("\r\n ", PAIRING_CODE_LENGTH) == std::string_view::npos;
    bool holds_code = rest_is_line_ends && is_code_by_rule(text.substr(0, PAIRING_CODE_LENGTH));

    std::optional<std::string_view> code = code_in_remembered_text(text);
    FUZZ_CHECK(code.has_value() == holds_code);
    if (code) {
        FUZZ_CHECK(code->data() == text.data() && code->size() == PAIRING_CODE_LENGTH);
        FUZZ_CHECK(is_pairing_code(*code));
    }
    return 0;
}
