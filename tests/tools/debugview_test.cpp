// kestrova-debugview as a user runs it beside the game.
#include <gtest/gtest.h>

#include "child_process.h"
#include "debug_output_listener.h"
#include "win32_handles.h"

namespace {

const std::wstring VIEWER = this_tree(L"kestrova-debugview.exe");

TEST(DebugViewTest, PrintsEveryLineOfEveryMessageWithItsProcessId)
{
    ChildProcess viewer(VIEWER, {});
    ASSERT_TRUE(viewer.wait_for_error_output("listening for debugger output")) << viewer.errors();

    OutputDebugStringA("NFC: felicaPath GetLastError 2\n");
    OutputDebugStringA("first\r\nsecond\n");
    OutputDebugStringA("no line end");
    std::string pid = "[pid " + std::to_string(GetCurrentProcessId()) + "?] ";
    ASSERT_TRUE(viewer.wait_for_output(pid + "no line end\n")) << viewer.output();
    EXPECT_EQ(0, viewer.finish());

    EXPECT_EQ((std::vector<std::string>{pid + "NFC: felicaPath GetLastError 2", pid + "first", pid + "second",
                                        pid + "no line end"}),
              lines_of(viewer.output()));
}

// Any process may write the debugger output: what a console would obey
// (clear, retitle, ring, go back) is shown escaped, never passed on raw.
TEST(DebugViewTest, ShowsAHostileWritersControlCharactersEscaped)
{
    ChildProcess viewer(VIEWER, {});
    ASSERT_TRUE(viewer.wait_for_error_output("listening for debugger output")) << viewer.errors();
    OutputDebugStringA("\x1b[2J\x1b]0;owned\x07 over\rwrite\b\tend\n");
    std::string pid = "[pid " + std::to_string(GetCurrentProcessId()) + "?] ";
    std::string shown = pid + "\\x1b[2J\\x1b]0;owned\\x07 over\\x0dwrite\\x08\tend\n";
    ASSERT_TRUE(viewer.wait_for_output(shown)) << viewer.output();
    EXPECT_EQ(0, viewer.finish());
    EXPECT_EQ(std::string::npos, viewer.output().find_first_of("\x1b\x07\r\b")) << viewer.output();
}

// Messages come in the narrow code page; the viewer prints them in UTF-8
// when it has no console, as here.
TEST(DebugViewTest, PrintsANonAsciiMessageWhole)
{
    ChildProcess viewer(VIEWER, {});
    ASSERT_TRUE(viewer.wait_for_error_output("listening for debugger output")) << viewer.errors();
    OutputDebugStringW(L"Cardgate DLL: caf\u00E9.txt: fopen failed: 2\n");
    std::string pid = "[pid " + std::to_string(GetCurrentProcessId()) + "?] ";
    EXPECT_TRUE(viewer.wait_for_output(pid + "Cardgate DLL: caf\xC3\xA9.txt: fopen failed: 2\n")) << viewer.output();
    EXPECT_EQ(0, viewer.finish());
}

TEST(DebugViewTest, RefusesWhenAnotherViewerListens)
{
    // Plays the other viewer from within the test program, and has to live until the run below has
    // ended.
    DebugOutputListener other_viewer;
    ProgramRun run = run_program(VIEWER, {});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("kestrova-debugview: another debug-output viewer is running\n", run.errors);
}

TEST(DebugViewTest, ANameTakenByAnotherKindOfObjectIsNamedAndTheNextViewerStarts)
{
    {
        // Named events, mutexes and file mappings share one namespace, so a mutex of this name
        // keeps the viewer from creating its event. The name is free again when this last handle
        // closes at the end of the scope.
        win32::unique_handle squatter(CreateMutexA(nullptr, FALSE, "DBWIN_DATA_READY"));
        ASSERT_TRUE(squatter) << "GetLastError=" << GetLastError();
        ProgramRun run = run_program(VIEWER, {});
        EXPECT_EQ(1, run.exit_code);
        EXPECT_EQ("kestrova-debugview: cannot listen for debugger output: another program holds the name "
                  "DBWIN_DATA_READY for an object that is no event; end that program and start again\n",
                  run.errors);
    }
    ChildProcess viewer(VIEWER, {});
    EXPECT_TRUE(viewer.wait_for_error_output("listening for debugger output")) << viewer.errors();
    EXPECT_EQ(0, viewer.finish());
}

TEST(DebugViewTest, RefusesBadArguments)
{
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } const cases[] = {
        {{"--follow"}, "kestrova-debugview: unknown option \"--follow\"; the only option is --seconds N\n"},
        {{"-x"}, "kestrova-debugview: unknown option \"-x\"; the only option is --seconds N\n"},
        {{"now"}, "kestrova-debugview: unknown argument \"now\"; the only option is --seconds N\n"},
        {{"--seconds"}, "kestrova-debugview: --seconds needs a value\n"},
        {{"--seconds", "ten"}, "kestrova-debugview: --seconds must be a whole number from 1 to 86400, got \"ten\"\n"},
        {{"--seconds", "5", "more"}, "kestrova-debugview: unexpected \"more\"\n"},
        {{"--seconds", "5", "--seconds", "6"}, "kestrova-debugview: --seconds is given twice; give it once\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ProgramRun run = run_program(VIEWER, c.words);
        // Exit code 2 marks a command line that was refused; the tests above expect 1 when the
        // arguments were fine but the viewer could not listen.
        EXPECT_EQ(2, run.exit_code);
        // The whole error text is compared, so a second line after the message would fail the
        // test.
        EXPECT_EQ(c.message, run.errors);
    }
}

}  // namespace
