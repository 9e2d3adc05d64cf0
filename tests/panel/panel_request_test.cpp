// The pairing code the panel draws: its shape and its randomness.
#include <gtest/gtest.h>

#include <set>

#include "pairing_code.h"

namespace {

TEST(PairingCode, EightyRandomBitsNewEachTime)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string code = new_pairing_code();
        ASSERT_EQ(16u, code.size());  // 16 characters of 5 bits
        EXPECT_EQ(std::string::npos, code.find_first_not_of("abcdefghijkmnpqrstuvwxyz23456789")) << code;
        seen.insert(code);
    }
    EXPECT_EQ(100u, seen.size());
}

}  // namespace
