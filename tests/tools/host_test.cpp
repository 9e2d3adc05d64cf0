// The stand-in host's refusals: a bad command line, and each way a DLL can
// fail to be a usable plug-in, told in one line that names the problem; and
// a line for every slider change the game is handed, however quick.
#include <gtest/gtest.h>

#include "block_access.h"
#include "child_process.h"
#include "feeder_block.h"
#include "scratch_directory.h"
#include "text.h"

namespace {

struct Refusal {
    std::wstring host;
    std::vector<std::string> words;
    int exit_code;
    std::string message;  // part of the one-line message
};

TEST(HostTest, RefusesBadArgumentsAndUnusableDllsInOneLine)
{
    const std::wstring host64 = this_tree(L"kestrova-host64.exe");
    const std::wstring host32 = x86_tree(L"kestrova-host32.exe");
    const std::string x86_deckgate = utf8_from_wide(x86_tree(L"deckgate.dll"));
    ASSERT_FALSE(host32.empty() || x86_deckgate.empty())
        << "the 32-bit tree's kestrova-host32.exe and deckgate.dll are missing: build the x86 tree first";
    const std::string deckgate = utf8_from_wide(this_tree(L"deckgate.dll"));
    const std::string cardgate = utf8_from_wide(this_tree(L"cardgate.dll"));
    ScratchDirectory scratch;
    scratch.write_file("notes.dll", "plain text, no DLL\n");
    scratch.write_file("DEVICE/aime.txt", "");

    const Refusal cases[] = {
        {host64, {}, 2, "no plug-in DLL given"},
        {host64, {"--verbose", cardgate}, 2, "unknown option \"--verbose\"; the options are --live, --leds, --seconds"},
        {host64, {"-x", cardgate}, 2, "unknown option \"-x\"; the options are"},
        {host64, {"--seconds", "1", "--seconds", "2", cardgate}, 2, "--seconds is given twice; give it once"},
        {host64, {cardgate, deckgate}, 2, "one plug-in at a time"},
        {host64, {"--seconds", "0", cardgate}, 2, "--seconds must be a whole number from 1 to 86400, got \"0\""},
        {host64, {cardgate, "--seconds"}, 2, "--seconds needs a value"},
        {host64,
         {"--leds", "abc", deckgate},
         2,
         "--leds: the pattern must be an even number from 2 to 192 of hex digits, got 3"},
        {host64, {"--leds", "rainbow", deckgate}, 2, "--leds: the pattern has a character that is no hex digit, 'r'"},
        {host64,
         {"--leds", "ramp", cardgate},
         2,
         "--leds is for a game I/O plug-in, and cardgate.dll is a card reader"},
        {host64, {"absent.dll"}, 1, "cannot find absent.dll"},
        {host64, {"\u306A\u3044.dll"}, 1, "cannot find \u306A\u3044.dll"},  // named whole, in UTF-8
        {host64, {"notes.dll"}, 1, "notes.dll is not a Windows DLL"},
        {host64, {"DEVICE"}, 1, "DEVICE is a folder, not a DLL: give the path of the plug-in's .dll file"},
        {host64, {utf8_from_wide(this_tree(L"kestrova-feeder.exe"))}, 1, "kestrova-feeder.exe is a program, not a DLL"},
        {host64,
         {x86_deckgate},
         1,
         "deckgate.dll is a 32-bit (x86) DLL, but kestrova-host64 is a 64-bit program, and Windows loads a DLL only "
         "into a process of its own architecture; load it with kestrova-host32"},
        {host32, {cardgate}, 1, "cardgate.dll is a 64-bit (x64) DLL, but kestrova-host32 is a 32-bit program"},
        {host64,
         {utf8_from_wide(this_tree(L"not_a_plugin.dll"))},
         1,
         "not_a_plugin.dll exports none of the game I/O (chuni_io_) or card-reader (aime_io_) functions"},
        {host64,
         {utf8_from_wide(this_tree(L"half_game_io.dll"))},
         1,
         "half_game_io.dll lacks 8 of the 10 game I/O exports: chuni_io_jvs_poll (exported decorated, as "
         "_chuni_io_jvs_poll), chuni_io_jvs_read_coin_counter, chuni_io_slider_init, chuni_io_slider_start, "
         "chuni_io_slider_stop, chuni_io_slider_set_leds, chuni_io_led_init, chuni_io_led_set_colors"},
        {host64,
         {utf8_from_wide(this_tree(L"needs_missing_dependency.dll"))},
         1,
         "needs_missing_dependency.dll: it needs fixture_dependency.dll, which cannot be found"},
    };
    // A refused host loads no plug-in, so the block keeps what it holds.
    FeederBlock block;
    block.fill(0xA5);
    for (const Refusal &refusal : cases) {
        std::string command = utf8_from_wide(refusal.host);
        for (const std::string &word : refusal.words)
            command += " " + word;
        SCOPED_TRACE(command);
        ProgramRun run = run_program(refusal.host, refusal.words);
        EXPECT_EQ(refusal.exit_code, run.exit_code);
        std::vector<std::string> lines = lines_of(run.errors);
        ASSERT_EQ(1u, lines.size()) << run.errors;
        EXPECT_NE(std::string::npos, lines[0].find(refusal.message)) << lines[0];
        EXPECT_EQ("", run.output);
        for (int i = 0; i < SHARED_BLOCK_SIZE; ++i) {
            ASSERT_EQ(0xA5, block.bytes()[i]) << "byte " << i;
        }
    }
}

// A game folder and a plug-in named in Japanese, given by a relative path and
// found from inside the folder: loaded, and named whole in the output.
TEST(HostTest, LoadsAPluginWhoseNameAndFolderAreNotAscii)
{
    const std::wstring folder = L"\u30B2\u30FC\u30E0";      // "game"
    const std::wstring plugin = L"\u30AB\u30FC\u30C9.dll";  // "card"
    const std::string plugin_utf8 = utf8_from_wide(plugin);
    ScratchDirectory scratch;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << "GetLastError=" << GetLastError();
    ASSERT_TRUE(CopyFileW(this_tree(L"cardgate.dll").c_str(), (folder + L"\\" + plugin).c_str(), FALSE))
        << "GetLastError=" << GetLastError();
    const std::wstring host64 = this_tree(L"kestrova-host64.exe");

    struct Case {
        const char *name;
        std::wstring working_directory;
        std::string argument;
    } const cases[] = {
        {"a relative path through the folder", L".", utf8_from_wide(folder) + "\\" + plugin_utf8},
        {"from inside the folder", folder, plugin_utf8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetCurrentDirectoryW((scratch.path() / c.working_directory).c_str()));
        ProgramRun run = run_program(host64, {"--seconds", "1", c.argument});
        EXPECT_EQ(0, run.exit_code) << run.errors;
        EXPECT_EQ("", run.errors);
        EXPECT_NE(std::string::npos, run.output.find(plugin_utf8 + ": card-reader plug-in, interface version 0x0100\n"))
            << run.output;
    }
    SetCurrentDirectoryW(scratch.path().c_str());
}

TEST(HostTest, PrintsALineForEverySliderChangeEvenOfFastTaps)
{
    const std::wstring host32 = x86_tree(L"kestrova-host32.exe");
    const std::string deckgate = utf8_from_wide(x86_tree(L"deckgate.dll"));
    ASSERT_FALSE(host32.empty() || deckgate.empty()) << "the 32-bit tree's host and deckgate are missing";
    ScratchDirectory scratch;
    FeederBlock block;
    ChildProcess host(host32, {deckgate});
    ASSERT_TRUE(host.wait_for_output("ready\n")) << host.output();

    // Ten 30 ms taps, each on its own cell, 30 ms apart: the slider thread
    // hands each one to the game, so each shows as pressed, then lifted.
    constexpr int TAPS = 10;
    std::string expected;
    for (int tap = 0; tap < TAPS; ++tap) {
        store_block_byte(block.block().slider_pressure[tap], 200);
        Sleep(30);
        store_block_byte(block.block().slider_pressure[tap], 0);
        Sleep(30);
        std::string bar(32, ' ');
        bar[tap] = '#';
        expected += "slider: |" + bar + "| 1 cell touched, max 200\n";
        expected += "slider: |" + std::string(32, ' ') + "| not touched\n";
    }
    EXPECT_EQ(0, host.finish());
    std::string output = host.output();
    std::string slider_lines;
    for (size_t start = 0; (start = output.find("slider: ", start)) != std::string::npos;) {
        size_t end = output.find('\n', start) + 1;
        slider_lines += output.substr(start, end - start);
        start = end;
    }
    EXPECT_EQ(expected, slider_lines);
    EXPECT_NE(std::string::npos, output.find(", " + std::to_string(2 * TAPS) + " slider changes shown\n")) << output;
}

}  // namespace
