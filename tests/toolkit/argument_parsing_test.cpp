// The tools' number and hex arguments: what each reads, and that anything
// else is a usage error before a value is used. Built for Windows, where a
// long has 32 bits, and natively under the sanitizers.
#include <gtest/gtest.h>

#include "argument_parsing.h"

namespace {

TEST(ArgumentParsing, NumbersInDecimalOrHexWithinTheirRange)
{
    const struct {
        const char *text;
        long min, max;
        long value;  // -1: refused
    } cases[] = {
        {"0", 0, 10, 0},
        {"10", 0, 10, 10},
        {"11", 0, 10, -1},
        {"0x3F", 0, 63, 63},
        {"0X3f", 0, 63, 63},
        {"007", 0, 10, 7},
        {"999999999", 0, 0x7FFFFFFF, 999999999},
        {"1000000000", 0, 0x7FFFFFFF, -1},  // ten digits
        {"0xFFFFFFFF", 0, 65535, -1},       // more than a 32-bit long: refused, not wrapped
        {"0x100000005", 0, 65535, -1},      // would wrap to 5
        {"0x80000001", 0, 0x7FFFFFFF, -1},
        {"0x7FFFFFFF", 0, 0x7FFFFFFF, 0x7FFFFFFF},
        {"", 0, 10, -1},
        {"0x", 0, 10, -1},
        {"-1", -5, 10, -1},
        {"+1", 0, 10, -1},
        {" 1", 0, 10, -1},
        {"1 ", 0, 10, -1},
        {"1e3", 0, 10000, -1},
        {"0x1G", 0, 100, -1},
    };
    for (const auto &c : cases) {
        if (c.value < 0) {
            EXPECT_THROW(parse_number(c.text, c.min, c.max, "the count"), UsageError) << c.text;
        } else {
            EXPECT_EQ(c.value, parse_number(c.text, c.min, c.max, "the count")) << c.text;
        }
    }
}

TEST(ArgumentParsing, AnErrorNamesTheValueAndWhatWasWrong)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"12x", "the ID has a character that is no hex digit, 'x' at position 3 of \"12x\""},
        {"123", "the ID must be an even number from 2 to 8 of hex digits, got 3"},
        {"", "the ID must be an even number from 2 to 8 of hex digits, got 0"},
        {"0102030405", "the ID must be an even number from 2 to 8 of hex digits, got 10"},
    };
    for (const auto &c : cases) {
        try {
            parse_hex_bytes(c.text, 1, 4, "the ID");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const UsageError &error) {
            EXPECT_STREQ(c.message, error.what());
        }
    }
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0xAB, 0xff}), parse_hex_bytes("00aBFf", 1, 4, "the ID"));
}

}  // namespace
