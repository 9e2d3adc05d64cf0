// The tools' one walk over their command-line words: the steps it gives,
// and the two refusals every tool shares.
#include <gtest/gtest.h>

#include "argument_parsing.h"
#include "option_walk.h"

namespace {

const std::vector<KnownOption> OPTIONS = {{"--seconds", true}, {"--live"}, {"-h"}};

// The steps as text: "--seconds=5", "--live", "word:x".
std::vector<std::string> steps_of(const std::vector<std::string> &words)
{
    std::vector<std::string> steps;
    OptionWalk walk(words, OPTIONS);
    for (WalkedWord word; walk.next(word);) {
        steps.push_back(!word.is_known_option ? "word:" + word.text
                        : word.value.empty()  ? word.text
                                              : word.text + "=" + word.value);
    }
    return steps;
}

TEST(OptionWalk, GivesOptionsWithTheirValuesAndOtherWordsInOrder)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> steps;
    } const cases[] = {
        {{}, {}},
        {{"a.dll", "--seconds", "5", "--live"}, {"word:a.dll", "--seconds=5", "--live"}},
        // The word after a valued option is its value, even when it reads as an option.
        {{"--seconds", "--live"}, {"--seconds=--live"}},
        // Unknown options and negative numbers are the caller's to judge.
        {{"--fast", "-1", "-h"}, {"word:--fast", "word:-1", "-h"}},
        // Only known options count as given: a word may come back.
        {{"x", "x", "--fast", "--fast"}, {"word:x", "word:x", "word:--fast", "word:--fast"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.steps, steps_of(c.words));
    }
}

TEST(OptionWalk, RefusesAKnownOptionGivenTwiceAndAValueMissingAtTheEnd)
{
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } const cases[] = {
        {{"--seconds", "1", "--seconds", "2"}, "--seconds is given twice; give it once"},
        {{"--live", "a.dll", "--live"}, "--live is given twice; give it once"},
        {{"-h", "-h"}, "-h is given twice; give it once"},
        // Twice is told before the missing value of the second.
        {{"--seconds", "1", "--seconds"}, "--seconds is given twice; give it once"},
        {{"a.dll", "--seconds"}, "--seconds needs a value"},
    };
    for (const Case &c : cases) {
        try {
            steps_of(c.words);
            ADD_FAILURE() << "accepted, expected: " << c.message;
        } catch (const UsageError &error) {
            EXPECT_EQ(c.message, error.what());
        }
    }
}

TEST(OptionWalk, LooksLikeOptionIsADashAndOneMoreCharacter)
{
    EXPECT_TRUE(looks_like_option("--live"));
    EXPECT_TRUE(looks_like_option("-x"));
    EXPECT_TRUE(looks_like_option("-1"));
    EXPECT_FALSE(looks_like_option("-"));
    EXPECT_FALSE(looks_like_option(""));
    EXPECT_FALSE(looks_like_option("a.dll"));
}

}  // namespace
