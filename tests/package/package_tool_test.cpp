// The zip's programs as a user runs them: each answers --version with its
// name and the release's version, and each host first names the version of
// the plug-in it loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "package_fixture.h"

namespace {

std::string narrowed(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

TEST_F(PackageTest, EveryToolAnswersVersionWithItsNameAndTheReleaseVersion)
{
    int tools = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder / L"tools")) {
        if (entry.path().extension() != L".exe") continue;
        const std::string tool = narrowed(entry.path().stem().wstring());
        SCOPED_TRACE(tool);
        ProgramRun run = run_program(entry.path().wstring(), {"--version"});
        EXPECT_EQ(0, run.exit_code);
        EXPECT_EQ(tool + " " + narrowed(version) + "\n", run.output);
        EXPECT_EQ("", run.errors);
        ++tools;
    }
    EXPECT_LE(4, tools) << "the hosts, the feeder and the viewer at least";
}

TEST_F(PackageTest, EachHostFirstNamesTheVersionOfThePluginItLoaded)
{
    struct HostCase {
        const wchar_t *host;
        const wchar_t *plugin;
        std::string first_line;
    };
    const HostCase cases[] = {
        {L"kestrova-host32.exe", L"deckgate.dll", "deckgate.dll: version " + narrowed(version)},
        {L"kestrova-host64.exe", L"cardgate.dll", "cardgate.dll: version " + narrowed(version)},
        {L"kestrova-host64.exe", L"x64\\deckgate.dll", "deckgate.dll: version " + narrowed(version)},
        {L"kestrova-host32.exe", L"x86\\cardgate.dll", "cardgate.dll: version " + narrowed(version)},
    };
    for (const HostCase &c : cases) {
        SCOPED_TRACE(narrowed(c.plugin));
        // Without input the host stops at once, after its first lines.
        ProgramRun run = run_program((folder / L"tools" / c.host).wstring(), {narrowed((folder / c.plugin).wstring())});
        EXPECT_EQ(0, run.exit_code) << run.errors;
        EXPECT_EQ(c.first_line, run.output.substr(0, run.output.find('\n')));
    }
}

}  // namespace
