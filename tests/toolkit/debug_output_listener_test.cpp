// The debug-output listener's refusals, and that a listener which could not
// start leaves nothing behind that would block the next one in the process.
#include <gtest/gtest.h>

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

}  // namespace
