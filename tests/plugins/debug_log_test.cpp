// The line-buffered log on its own, linked in, with every debugger-output
// message caught in this process as a debugger would see it (whole, however
// long), so that line building and its limits show directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug_log.h"
#include "debug_string_capture.h"

namespace {

using Lines = std::vector<std::string>;

// Gives each test an empty capture and an empty line buffer. The constructor body runs once
// capture exists and drops what it already holds; the destructor body runs before capture is
// destroyed, so text flushed by its newline is still caught there.
class DebugLog : public ::testing::Test {
protected:
    DebugStringCapture capture;
    DebugLog() { DebugStringCapture::take(); }
    ~DebugLog() override { debug_print("\n"); }  // Leave no pending text to the next test.
};

TEST(DebugLogFirstUse, TwoThreadsMakingTheirFirstCallTogetherBothGetThrough)
{
    // In a fresh process, so that these really are the first calls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DebugStringCapture capture;
            std::atomic<int> ready{0};
            auto writer = [&](const char *text) {
                ready++;
                while (ready < 2) {
                }
                debug_print("%s\n", text);
            };
            std::thread first(writer, "first writer");
            std::thread second(writer, "second writer");
            first.join();
            second.join();
            Lines lines = DebugStringCapture::take();
            bool whole = lines.size() == 2 && ((lines[0] == "first writer\n" && lines[1] == "second writer\n") ||
                                               (lines[0] == "second writer\n" && lines[1] == "first writer\n"));
            fprintf(stderr, whole ? "both whole\n" : "lost or mixed\n");
            exit(whole ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "both whole");
}

TEST_F(DebugLog, ALineGoesOutWhenItsNewlineArrives)
{
    debug_print("NFC: %s", "part one");
    EXPECT_EQ(Lines{}, DebugStringCapture::take());
    debug_print(", part %i\n", 2);
    EXPECT_EQ(Lines{"NFC: part one, part 2\n"}, DebugStringCapture::take());
    debug_print("next\n");
    EXPECT_EQ(Lines{"next\n"}, DebugStringCapture::take()) << "the buffer was emptied";
}

TEST_F(DebugLog, TextAfterANewlineGoesOutWithItAndSeveralNewlinesMakeOneMessage)
{
    // "two" has no newline but leaves with the message, and none of it stays pending: the next
    // message starts at "a".
    debug_print("one\ntwo");
    EXPECT_EQ(Lines{"one\ntwo"}, DebugStringCapture::take());
    debug_print("a\nb\nc\n");
    EXPECT_EQ(Lines{"a\nb\nc\n"}, DebugStringCapture::take());
}

TEST_F(DebugLog, ALineOfFullCapacityFitsExactly)
{
    // One short of capacity, so the newline of the second call takes the last free place.
    std::string text(DEBUG_LINE_CAPACITY - 1, 'x');
    debug_print("%s", text.c_str());
    debug_print("\n");
    EXPECT_EQ(Lines{text + "\n"}, DebugStringCapture::take());
}

TEST_F(DebugLog, ATextThatDoesNotFitBehindThePendingOneGetsALineOfItsOwn)
{
    // Together these are 10000 + 10001 characters, more than one line holds, though each fits
    // alone.
    std::string pending(10000, 'p');
    std::string message(10000, 'm');
    debug_print("%s", pending.c_str());
    debug_print("%s\n", message.c_str());
    EXPECT_EQ((Lines{pending, message + "\n"}), DebugStringCapture::take()) << "nothing is lost";

    // A full pending line, then its newline.
    std::string full(DEBUG_LINE_CAPACITY, 'f');
    // A full buffer alone sends nothing. The newline finds no room behind it and becomes a message
    // of its own.
    debug_print("%s", full.c_str());
    EXPECT_EQ(Lines{}, DebugStringCapture::take());
    debug_print("\n");
    EXPECT_EQ((Lines{full, "\n"}), DebugStringCapture::take());
}

TEST_F(DebugLog, AMessageLongerThanALineGoesOutCutAtCapacity)
{
    // The cut removes the newline too, yet the text must go out at once; left pending, it would
    // run into "after".
    std::string huge(20000, 'h');
    debug_print("before ");
    debug_print("%s\n", huge.c_str());
    EXPECT_EQ((Lines{"before ", std::string(DEBUG_LINE_CAPACITY, 'h')}), DebugStringCapture::take());
    debug_print("after\n");
    EXPECT_EQ(Lines{"after\n"}, DebugStringCapture::take()) << "the next message starts a clean line";
}

TEST_F(DebugLog, AnUnformattableMessageIsDroppedAndThePendingTextKept)
{
    debug_print("kept ");
    // The newline is dropped with the rest of the message, so "kept " stays pending until "line"
    // brings one.
    debug_print("%S\n", L"\u4E2D\u6587");  // Not in the narrow character set.
    EXPECT_EQ(Lines{}, DebugStringCapture::take());
    debug_print("line\n");
    EXPECT_EQ(Lines{"kept line\n"}, DebugStringCapture::take());
}

}  // namespace
