// The text conversions the tools build their paths and messages with.
#include <gtest/gtest.h>

#include <windows.h>

#include "text.h"

namespace {

TEST(Text, Utf8AndUtf16CarryEveryCharacterBothWays)
{
    struct Case {
        const char *name;
        std::string utf8;
        std::wstring utf16;
    } const cases[] = {
        {"empty", "", L""},
        {"ASCII", "cardgate.dll", L"cardgate.dll"},
        {"accented", "caf\xC3\xA9", L"caf\u00E9"},
        {"Japanese", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\\xE3\x82\xAB.dll", L"\u30B2\u30FC\u30E0\\\u30AB.dll"},
        {"outside the BMP", "\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each direction is compared with a literal of its own and not with a round trip, where
        // two matching mistakes would cancel out. The last case needs four bytes in UTF-8 and a
        // surrogate pair in UTF-16.
        EXPECT_EQ(c.utf16, wide_from_utf8(c.utf8));
        EXPECT_EQ(c.utf8, utf8_from_wide(c.utf16));
    }
}

TEST(Text, WhatCannotBeConvertedIsMarkedNotDropped)
{
    EXPECT_EQ(L"a\uFFFDb", wide_from_utf8("a\xFF"
                                          "b"))
        << "an invalid UTF-8 byte";
    EXPECT_EQ("a?b", in_code_page(20127, L"a\u30ABb")) << "a character US-ASCII cannot show";
}

}  // namespace
