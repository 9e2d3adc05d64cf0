// The debug-output listener's refusals, that a listener which could not
// start leaves nothing behind that would block the next one in the process,
// and what it keeps of writers it cannot trust.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "debug_output_listener.h"
#include "win32_handles.h"

namespace {

// True when a listener starts and hears a message sent after it started.
bool listener_starts_and_hears()
{
    DebugOutputListener listener;
    OutputDebugStringA("listener check");
    if (!listener.flush()) return false;
    OutputDebugStringA("listener check");
    DebugMessage message;
    return listener.wait_for_message(message, std::chrono::seconds(10)) && message.text == "listener check";
}

std::string refusal_of_a_listener()
{
    try {
        DebugOutputListener listener;
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "";
}

TEST(DebugOutputListener, ASecondListenerIsToldThatOneRunsAndTheNextStartsOnceItEnds)
{
    {
        DebugOutputListener first;
        EXPECT_EQ("another debug-output viewer is running", refusal_of_a_listener());
    }
    EXPECT_TRUE(listener_starts_and_hears());
}

TEST(DebugOutputListener, ANameHeldByAnotherKindOfObjectIsNamedAndLeavesNothingBehind)
{
    struct Case {
        const char *name;
        const char *message;
    } const cases[] = {
        {"DBWIN_BUFFER_READY", "another program holds the name DBWIN_BUFFER_READY for an object that is no event"},
        {"DBWIN_DATA_READY", "another program holds the name DBWIN_DATA_READY for an object that is no event"},
        {"DBWIN_BUFFER", "another program holds the name DBWIN_BUFFER for an object that is no shared memory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            win32::unique_handle squatter(CreateMutexA(nullptr, FALSE, c.name));
            ASSERT_TRUE(squatter) << "GetLastError=" << GetLastError();
            std::string refusal = refusal_of_a_listener();
            EXPECT_NE(std::string::npos, refusal.find(c.message)) << refusal;
            EXPECT_NE(std::string::npos, refusal.find("end that program")) << refusal;
        }
        // The events made before the failure were closed with it.
        EXPECT_TRUE(listener_starts_and_hears());
    }
}

// Any process can write the buffer: one that leaves out the NUL gives the
// text up to the buffer's end, and the process id it gives is taken as said.
TEST(DebugOutputListener, AWriterWithNoNulAndAForgedIdGivesABoundedTextAndItsClaim)
{
    DebugOutputListener listener;
    win32::unique_handle buffer_ready(OpenEventA(SYNCHRONIZE, FALSE, "DBWIN_BUFFER_READY"));
    win32::unique_handle data_ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, "DBWIN_DATA_READY"));
    win32::unique_handle mapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, "DBWIN_BUFFER"));
    ASSERT_TRUE(buffer_ready && data_ready && mapping) << "GetLastError=" << GetLastError();
    auto buffer = win32::map_view<char>(mapping.get(), FILE_MAP_WRITE, DEBUG_BUFFER_BYTES);
    ASSERT_TRUE(buffer) << "GetLastError=" << GetLastError();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(buffer_ready.get(), 10000));
    uint32_t forged = 4;
    std::memcpy(buffer.get(), &forged, sizeof forged);
    std::memset(buffer.get() + sizeof forged, 'A', DEBUG_BUFFER_BYTES - sizeof forged);
    SetEvent(data_ready.get());

    DebugMessage message;
    ASSERT_TRUE(listener.wait_for_message(message, std::chrono::seconds(10)));
    EXPECT_EQ(4u, message.process_id);
    EXPECT_EQ(std::string(DEBUG_MESSAGE_MOST_BYTES, 'A'), message.text);
}

// Messages nobody takes are kept up to a limit, the newest ones; the older
// are dropped and counted, so a flood cannot grow the listener without end.
TEST(DebugOutputListener, KeepsTheNewestMessagesAndCountsThoseDropped)
{
    const size_t limit = 16, sent = limit + 10;
    DebugOutputListener listener(limit);
    for (size_t i = 0; i < sent; ++i) {
        OutputDebugStringA(("message " + std::to_string(i)).c_str());
    }
    ASSERT_TRUE(listener.flush());
    // The flush's own marker took one more place before it was taken away.
    EXPECT_EQ(11u, listener.dropped());
    std::vector<std::string> kept = listener.take_own();
    ASSERT_EQ(limit - 1, kept.size());
    EXPECT_EQ("message 11", kept.front());
    EXPECT_EQ("message " + std::to_string(sent - 1), kept.back());
}

}  // namespace
