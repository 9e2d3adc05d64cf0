// The viewer's lines for messages from any writer, and the queue that keeps
// them until they are printed.
#include <gtest/gtest.h>

#include <array>

#include "debug_message_queue.h"
#include "shown_message.h"

namespace {

TEST(ShownMessageTest, EscapesWhatAConsoleWouldObeyAndPartsLines)
{
    struct Case {
        std::string text;
        std::string shown;
    } const cases[] = {
        {"plain\n", "[pid 7?] plain\n"},
        {"first\r\nsecond\n\n", "[pid 7?] first\n[pid 7?] second\n"},
        {"\x1b[2J\x1b]0;title\x07", "[pid 7?] \\x1b[2J\\x1b]0;title\\x07\n"},
        {"over\rwrite\b\x7f", "[pid 7?] over\\x0dwrite\\x08\\x7f\n"},
        {"tab\tstays", "[pid 7?] tab\tstays\n"},
        {"c1 \xc2\x9b"
         "2J, caf\xc3\xa9",
         "[pid 7?] c1 \\u009b2J, caf\xc3\xa9\n"},
        {"", "[pid 7?] \n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.shown, shown_message({7, c.text})) << c.text;
    }
}

TEST(ShownMessageTest, ABufferWithNoNulGivesItsTextUpToTheEnd)
{
    std::array<char, DEBUG_BUFFER_BYTES> buffer;
    buffer.fill('A');
    buffer[0] = 0x39, buffer[1] = 0x30, buffer[2] = 0, buffer[3] = 0;
    DebugMessage message = read_debug_buffer(buffer);
    EXPECT_EQ(12345u, message.process_id);
    EXPECT_EQ(std::string(DEBUG_MESSAGE_MOST_BYTES, 'A'), message.text);
}

TEST(DebugMessageQueueTest, DropsTheOldestWhenFullAndCountsThem)
{
    DebugMessageQueue queue(2);
    for (uint32_t id = 1; id <= 5; ++id) {
        queue.push({id, "m"});
    }
    EXPECT_EQ(3u, queue.dropped());
    DebugMessage message;
    ASSERT_TRUE(queue.pop(message));
    EXPECT_EQ(4u, message.process_id);
    ASSERT_TRUE(queue.pop(message));
    EXPECT_EQ(5u, message.process_id);
    EXPECT_FALSE(queue.pop(message));
}

}  // namespace
