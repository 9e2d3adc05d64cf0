// The tools' number and hex arguments: a number is taken only when the word
// is 1 to 9 decimal digits, or 0x and 1 to 9 hex digits, whose value lies in
// the range asked for, and then it is that value; hex bytes are taken only
// when the word is an even count of hex digits in the range of lengths, and
// then they read back as the word. Anything else is a UsageError.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "argument_parsing.h"
#include "fuzz_check.h"

namespace {

std::optional<unsigned long long> number_by_rule(const std::string &word)
{
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    std::string digits = hex ? word.substr(2) : word;
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    unsigned long long value = 0;
    for (unsigned char c : digits) {
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return std::nullopt;
        int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
    }
    return value;
}

void check_number(FuzzedDataProvider &input)
{
    // Ranges like the tools' own, some reaching past 32 bits.
    long min = input.ConsumeIntegralInRange<long>(-2, 70000);
    long max = input.ConsumeBool() ? input.ConsumeIntegralInRange<long>(min, 70000)
                                   : input.ConsumeIntegralInRange<long>(min, 0x7FFFFFFFL);
    std::string word = input.ConsumeRemainingBytesAsString();
    std::optional<unsigned long long> expected = number_by_rule(word);
    bool in_range = expected && static_cast<long long>(*expected) >= min && static_cast<long long>(*expected) <= max;
    try {
        long value = parse_number(word, min, max, "the count");
        FUZZ_CHECK(in_range && static_cast<unsigned long long>(value) == *expected);
    } catch (const UsageError &error) {
        FUZZ_CHECK(!in_range);
        FUZZ_CHECK(std::string(error.what()).find("the count must be") == 0);
    }
}

void check_hex(FuzzedDataProvider &input)
{
    size_t min_bytes = input.ConsumeIntegralInRange<size_t>(1, 12);
    size_t max_bytes = input.ConsumeIntegralInRange<size_t>(min_bytes, 16);
    std::string word = input.ConsumeRemainingBytesAsString();
    bool all_hex = true;
    for (unsigned char c : word)
        all_hex = all_hex && std::isxdigit(c);
    bool acceptable = all_hex && word.size() % 2 == 0 && word.size() >= 2 * min_bytes && word.size() <= 2 * max_bytes;
    try {
        std::vector<uint8_t> bytes = parse_hex_bytes(word, min_bytes, max_bytes, "the ID");
        FUZZ_CHECK(acceptable && bytes.size() * 2 == word.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            FUZZ_CHECK(bytes[i] == std::stoul(word.substr(2 * i, 2), nullptr, 16));
        }
    } catch (const UsageError &error) {
        FUZZ_CHECK(!acceptable);
        FUZZ_CHECK(std::string(error.what()).find("the ID ") == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        check_number(input);
    } else {
        check_hex(input);
    }
    return 0;
}
