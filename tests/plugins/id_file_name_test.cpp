// The names cardgate builds for an ID file, its temporary file and its
// backups. Wine does not enforce the classic
// path limit, so the extended-length form is judged here, on the routine
// itself: a name whose full form would pass the limit must be built as
// "\\?\" and the full path, any other as the setting stands.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "id_file_name.h"
#include "scratch_directory.h"

namespace {

std::wstring built(const std::wstring &path, const wchar_t *suffix)
{
    wchar_t name[ID_FILE_NAME_CHARS];
    if (!build_id_file_name(path.c_str(), suffix, name)) return L"<none>";
    return name;
}

std::string narrow(const std::wstring &text)
{
    return std::string(text.begin(), text.end());
}

TEST(IdFileNames, PassTheClassicPathLimitOnlyInTheExtendedLengthForm)
{
    // A full path of exactly n characters.
    auto absolute = [](size_t n) { return L"C:\\" + std::wstring(n - 3 - 9, L'x') + L"\\aime.txt"; };
    ASSERT_EQ(255u, absolute(255).size());
    struct Case {
        std::wstring path;
        const wchar_t *suffix;
        std::wstring expected;
    } cases[] = {
        {L"DEVICE\\aime.txt", L".bak", L"DEVICE\\aime.txt.bak"},
        {absolute(255), L".bak", absolute(255) + L".bak"},                 // 259: still fits
        {absolute(255), L".bak1", L"\\\\?\\" + absolute(255) + L".bak1"},  // 260: passes it
        {absolute(256), L".tmp", L"\\\\?\\" + absolute(256) + L".tmp"},
        {absolute(259), L"", absolute(259)},
        {absolute(259), L".bak", L"\\\\?\\" + absolute(259) + L".bak"},
        // The extended form takes the full path as the system would resolve it.
        {L"C:/" + absolute(259).substr(3), L".bak", L"\\\\?\\" + absolute(259) + L".bak"},
        {L"C:\\other\\..\\" + absolute(259).substr(3), L".tmp", L"\\\\?\\" + absolute(259) + L".tmp"},
        {L"\\\\server\\share\\" + std::wstring(250, L'y'), L".bak",
         L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L'y') + L".bak"},
        // Already extended, or a device namespace path: kept as written.
        {L"\\\\?\\C:\\" + std::wstring(300, L'z'), L".bak9", L"\\\\?\\C:\\" + std::wstring(300, L'z') + L".bak9"},
        {L"\\\\.\\COM1", L".tmp", L"\\\\.\\COM1.tmp"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(narrow(c.expected), narrow(built(c.path, c.suffix))) << narrow(c.path) << " + " << narrow(c.suffix);
    }
}

TEST(IdFileNames, ARelativePathIsExtendedFromTheWorkingFolder)
{
    ScratchDirectory scratch;
    std::wstring folder = scratch.path().wstring();
    std::wstring relative = std::wstring(259 - 9, L'r') + L"\\aime.txt";
    EXPECT_EQ(narrow(L"\\\\?\\" + folder + L"\\" + relative + L".bak"), narrow(built(relative, L".bak")));
    EXPECT_EQ("DEVICE\\aime.txt.tmp", narrow(built(L"DEVICE\\aime.txt", L".tmp")));
}

TEST(IdFileNames, ANameThatCannotFitIsRefused)
{
    EXPECT_EQ("<none>", narrow(built(L"C:\\" + std::wstring(ID_FILE_NAME_CHARS, L'x'), L".bak")));
}

}  // namespace
