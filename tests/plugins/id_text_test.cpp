// The ID text reader on its own, bytes in, outcome and fault out: the cases
// whose answer is easy to get subtly wrong (lone digits and odd runs split by
// white space, an odd unbroken run,
// a 0x before the last byte, UTF-16 halves, where a fault is said to be).
// The scan path's tests judge the same rules through the DLL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "id_text.h"
#include "id_texts.h"

namespace {

struct Reading {
    id_text_outcome outcome;
    std::string id;  // hex, when read
    id_text_fault fault;
};

Reading read(const std::string &text, size_t bytes = 10)
{
    uint8_t id[16] = {};
    Reading reading{};
    reading.outcome =
        read_id_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text.data()), text.size()),
                     std::span<uint8_t>(id, bytes), reading.fault);
    reading.id = hex_of_id(std::span<const uint8_t>(id, bytes));
    return reading;
}

TEST(IdText, ReadsEveryAllowedFormAndRefusesAnOddUnbrokenRunWithWhatAndWhere)
{
    struct Case {
        std::string text;
        id_text_outcome outcome;
        const char *id_or_what;  // the ID read, or what the fault names
        unsigned long at;
    } cases[] = {
        {"0123456789abcdef0011", id_text_outcome::id, "0123456789abcdef0011", 0},
        {"01 23 45 67 89 ab cd ef 00 11\r\n", id_text_outcome::id, "0123456789abcdef0011", 0},
        {"1 2 3 4 5 6 7 8 9 a", id_text_outcome::id, "0102030405060708090a", 0},
        {"0123456789abcdef0011 2", id_text_outcome::id, "0123456789abcdef0011", 0},
        {"0123456789abcdef00112233", id_text_outcome::id, "0123456789abcdef0011", 0},
        // Split by white space, a byte may be one digit: "%02x " reads so.
        {"ABC 1 2 3 4 5 6 7 8", id_text_outcome::id, "ab0c0102030405060708", 0},
        {"0123456789abcdef00 1", id_text_outcome::id, "0123456789abcdef0001", 0},
        {"0123456789abcdef0 011", id_text_outcome::id, "0123456789abcdef0001", 0},
        {"012 3456789abcdef0011", id_text_outcome::id, "01023456789abcdef001", 0},
        {"01 23 45 67 89 ab cd ef 001 1", id_text_outcome::id, "0123456789abcdef0001", 0},
        {"1 2 3 4 5 6 7 8 9 0a", id_text_outcome::id, "0102030405060708090a", 0},
        // One unbroken run holding the whole ID must be even.
        {"0123456789abcdef001", id_text_outcome::misspelled, "19 digits in a row", 0},
        {" 0123456789abcdef001 2", id_text_outcome::misspelled, "19 digits in a row", 1},
        {"0123456789abcdef00112", id_text_outcome::misspelled, "21 digits in a row", 0},
        {"01 23 45 67 89 ab cd ef 00 0x11", id_text_outcome::misspelled, "'0x'", 27},
        {"01-23-45-67-89-ab-cd-ef-00-11", id_text_outcome::misspelled, "'-'", 2},
        {"01 23 GG", id_text_outcome::malformed, "", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Reading r = read(c.text);
        EXPECT_EQ(c.outcome, r.outcome);
        if (c.outcome == id_text_outcome::id) {
            EXPECT_EQ(c.id_or_what, r.id);
        } else {
            if (c.outcome == id_text_outcome::misspelled) EXPECT_STREQ(c.id_or_what, r.fault.what);
            EXPECT_EQ(c.at, r.fault.at);
        }
    }
}

TEST(IdText, AMalformedTextNamesTheFailingIdByteAndItsEnd)
{
    Reading ended = read("01 02 03");
    EXPECT_EQ(id_text_outcome::malformed, ended.outcome);
    EXPECT_EQ(3, ended.fault.index);
    EXPECT_EQ(-1, ended.fault.result);
    EXPECT_TRUE(ended.fault.at_end);

    Reading other = read("01 02 zz");
    EXPECT_EQ(2, other.fault.index);
    EXPECT_EQ(0, other.fault.result);
    EXPECT_FALSE(other.fault.at_end);
    EXPECT_EQ(6u, other.fault.at);
}

// A source that fails part-way: the text is unreadable, not malformed.
TEST(IdText, ASourceThatFailsGivesUnreadable)
{
    struct Failing {
        int calls = 0;
    } failing;
    id_text_source source{[](void *context, uint8_t *buffer, size_t, size_t &length) {
                              if (static_cast<Failing *>(context)->calls++ > 0) return false;
                              buffer[0] = '0';
                              length = 1;
                              return true;
                          },
                          [](void *) { return true; }, &failing};
    uint8_t id[10];
    id_text_fault fault;
    EXPECT_EQ(id_text_outcome::unreadable, read_id_text(source, id, fault));
}

}  // namespace
