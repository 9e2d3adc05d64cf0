// The always-on precondition checks: a failed one names the expression, the
// file and the line, and ends the process at once with the abort exit code.
#include <gtest/gtest.h>

#include "always_assert.h"

#include "config.h"

TEST(AlwaysAssert, AFailedCheckNamesItselfAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ALWAYS_ASSERT(1 + 1 == 3), ::testing::ExitedWithCode(ALWAYS_ASSERT_EXIT_CODE),
                "Assertion failed: 1 \\+ 1 == 3, file tests/plugins/always_assert_test.cpp, line \\d+");
}

TEST(AlwaysAssert, DeckgateSettingsLoaderChecksItsArguments)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    io_config cfg;
    EXPECT_EXIT(load_io_config(nullptr, L".\\segatools.ini"), ::testing::ExitedWithCode(ALWAYS_ASSERT_EXIT_CODE),
                "Assertion failed: cfg != NULL, file deckgate/config.cpp, line \\d+");
    EXPECT_EXIT(load_io_config(&cfg, nullptr), ::testing::ExitedWithCode(ALWAYS_ASSERT_EXIT_CODE),
                "Assertion failed: filename != NULL, file deckgate/config.cpp, line \\d+");
}
