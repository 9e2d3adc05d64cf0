// The unzipped release as a user gets it: every DLL and program names the
// release's version in its version resource, and the sample settings file
// holds every key of both sections at its default, which both plug-ins,
// loaded from the zip's files, act on.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_version_info.h"
#include "package_fixture.h"
#include "host_interface.h"
#include "keyboard.h"
#include "scratch_directory.h"
#include "win32_handles.h"

namespace {

// The walk goes into subfolders, so the DLLs under x64 and x86 and the programs under tools are
// held to the same version as those at the top of the folder.
TEST_F(PackageTest, EveryDllAndProgramCarriesTheReleaseVersion)
{
    const std::array<unsigned, 3> numbers = version_numbers(version);
    // A version resource carries four numbers and the release text three, so the fourth must be 0:
    // "1.2.3" is expected as {1, 2, 3, 0}.
    const std::array<unsigned, 4> expected_words = {numbers[0], numbers[1], numbers[2], 0};
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::wstring extension = entry.path().extension().wstring();
        if (extension == L".dll" || extension == L".exe") files.push_back(entry.path());
    }
    // A floor rather than an exact count, so more programs may join the zip, while a walk that
    // finds too few files still fails.
    EXPECT_LE(8u, files.size()) << "four DLLs and at least four programs";
    for (const std::filesystem::path &path : files) {
        SCOPED_TRACE(path.string());
        std::optional<FileVersionInfo> info = read_file_version_info(path.wstring());
        // Stops the test here, since the lines below dereference info.
        ASSERT_TRUE(info.has_value()) << "no version resource, GetLastError=" << GetLastError();
        EXPECT_EQ(expected_words, info->file_version);
        EXPECT_EQ(expected_words, info->product_version);
        // The text is compared as it stands, so it must match in spelling too: "1.02.3" gives the
        // same numbers as "1.2.3" but is another text.
        EXPECT_EQ(version, info->file_version_text);
        EXPECT_EQ(version, info->product_version_text);
        EXPECT_EQ(L"Kestrova", info->product_name);
        EXPECT_EQ(path.filename().wstring(), info->original_filename);
        EXPECT_NE(std::wstring::npos, info->file_description.find(L"Kestrova")) << "file description";
    }
}

using Section = std::map<std::wstring, std::wstring>;

// Names that a profile call gives as NUL-separated strings ending in two NULs.
std::vector<std::wstring> split_names(const std::vector<wchar_t> &buffer, DWORD length)
{
    std::vector<std::wstring> names;
    // For "io3\0aime\0\0" the names start at offsets 0 and 4, and offset 9 holds the closing NUL,
    // which ends the loop. An empty result ends it at once and gives no names.
    for (const wchar_t *name = buffer.data(); name < buffer.data() + length && *name != L'\0';
         name += wcslen(name) + 1) {
        names.emplace_back(name);
    }
    return names;
}

// Every key of `section` in `file` with its value, as the plug-ins' profile
// calls read it.
Section read_section(const std::wstring &file, const wchar_t *section)
{
    std::vector<wchar_t> keys(4096);
    // A null key name asks for the names of all keys in the section instead of one value. A
    // section that is not there gives the empty default, and so an empty map.
    DWORD length = GetPrivateProfileStringW(section, nullptr, L"", keys.data(), DWORD(keys.size()), file.c_str());
    Section values;
    for (const std::wstring &key : split_names(keys, length)) {
        wchar_t value[MAX_PATH] = L"";
        // The default marks a key that was listed but cannot be read back, which an empty default
        // would make look like a key with an empty value.
        GetPrivateProfileStringW(section, key.c_str(), L"(missing)", value, MAX_PATH, file.c_str());
        values[key] = value;
    }
    return values;
}

// Whole maps are compared, so an extra key fails as well as an absent or changed one. The order of
// keys in the file does not matter, but that of the two sections does.
TEST_F(PackageTest, SampleSettingsHoldEveryKeyOfBothSectionsAtItsDefault)
{
    // The profile calls look for a bare file name in the Windows directory, so they are given the
    // path.
    const std::wstring file = (folder / L"segatools.ini").wstring();
    std::vector<wchar_t> sections(4096);
    DWORD length = GetPrivateProfileSectionNamesW(sections.data(), DWORD(sections.size()), file.c_str());
    EXPECT_EQ((std::vector<std::wstring>{L"io3", L"aime"}), split_names(sections, length));

    EXPECT_EQ((Section{{L"test", L"49"},
                       {L"service", L"50"},
                       {L"coin", L"51"},
                       {L"ir", L"32"},
                       {L"sliderTimer", L"0"},
                       {L"sliderWake", L"0"}}),
              read_section(file, L"io3"));
    // The scan value 13 is VK_RETURN, the key the cardgate test presses.
    EXPECT_EQ((Section{{L"aimePath", L"DEVICE\\aime.txt"},
                       {L"felicaPath", L"DEVICE\\felica.txt"},
                       {L"aimeGen", L"1"},
                       {L"felicaGen", L"0"},
                       {L"scan", L"13"}}),
              read_section(file, L"aime"));
}

using LoadedLibrary = win32::unique_hmodule;

// A plug-in from the zip, loaded by its full path as the host loader does.
LoadedLibrary load_plugin(const std::filesystem::path &path)
{
    LoadedLibrary library(LoadLibraryW(path.wstring().c_str()));
    // An ASSERT may only stand in a function returning void, so a failure is recorded here and the
    // caller stops on the null handle.
    EXPECT_NE(nullptr, library.get()) << path << ": LoadLibraryW failed, GetLastError=" << GetLastError();
    return library;
}

// The returned pointer is good only while the library stays loaded, so the caller keeps its
// LoadedLibrary for as long as it calls through it.
template <typename FunctionPointer> FunctionPointer bound(const LoadedLibrary &library, const char *name)
{
    FARPROC address = GetProcAddress(library.get(), name);
    EXPECT_NE(nullptr, address) << "missing export " << name;
    return reinterpret_cast<FunctionPointer>(reinterpret_cast<void *>(address));
}
// One identifier gives both the export's name and its type from the header. decltype does not
// evaluate it, so the test needs no import of the function.
#define BIND_FROM(library, name) bound<decltype(&name)>(library, #name)

#ifdef _WIN64
// A process loads only DLLs of its own bitness, so each build tests one plug-in from the top
// folder and one from a subfolder. It takes both builds to cover all four DLLs.
const wchar_t DECKGATE_IN_ZIP[] = L"x64\\deckgate.dll";
const wchar_t CARDGATE_IN_ZIP[] = L"cardgate.dll";
#else
const wchar_t DECKGATE_IN_ZIP[] = L"deckgate.dll";
const wchar_t CARDGATE_IN_ZIP[] = L"x86\\cardgate.dll";
#endif

// The game's folder: the sample settings file as its segatools.ini, and the
// DEVICE folder for the ID files.
class GameFolderTest : public PackageTest {
protected:
    void SetUp() override
    {
        // Runs first, so that a missing release is reported in the base's words before the copy is
        // tried.
        PackageTest::SetUp();
        // The plug-in works beside a copy, so the ID file it generates does not end up in the
        // unzipped release.
        std::filesystem::copy_file(folder / L"segatools.ini", scratch.path() / L"segatools.ini");
        std::filesystem::create_directory(scratch.path() / L"DEVICE");
    }

    ScratchDirectory scratch;
    Keyboard keys;
};

TEST_F(GameFolderTest, DeckgateWithTheSampleSettingsAnswersTheDefaultKeys)
{
    LoadedLibrary deckgate = load_plugin(folder / DECKGATE_IN_ZIP);
    ASSERT_NE(nullptr, deckgate.get());
    auto jvs_init = BIND_FROM(deckgate, chuni_io_jvs_init);
    auto jvs_poll = BIND_FROM(deckgate, chuni_io_jvs_poll);
    auto read_coin_counter = BIND_FROM(deckgate, chuni_io_jvs_read_coin_counter);
    ASSERT_EQ(S_OK, jvs_init());

    struct Poll {
        uint8_t buttons = 0, ir = 0;
        uint16_t coins = 0;
    };
    auto poll = [&] {
        Poll result;
        jvs_poll(&result.buttons, &result.ir);
        read_coin_counter(&result.coins);
        return result;
    };
    struct KeyCase {
        BYTE key;
        uint8_t buttons, ir;
        uint16_t coins;
    };
    // Coins are a running total, not a count per press: the coin row raises it from 0 to 1, and
    // the ir row after it still expects 1. Moving a row means working out this column again.
    const KeyCase cases[] = {
        {49, 0x01, 0x00, 0},  // test
        {50, 0x02, 0x00, 0},  // service
        {51, 0x00, 0x00, 1},  // coin
        {32, 0x00, 0x01, 1},  // ir: the first beam on the first poll
    };
    Poll idle = poll();
    EXPECT_EQ(0, idle.buttons);
    EXPECT_EQ(0, idle.ir);
    EXPECT_EQ(0, idle.coins);
    for (const KeyCase &c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        keys.press(c.key);
        Poll pressed = poll();
        // Let go before the poll that ends the round, so that poll sees no key held and the next
        // row starts from there.
        keys.release(c.key);
        EXPECT_EQ(c.buttons, pressed.buttons);
        EXPECT_EQ(c.ir, pressed.ir);
        EXPECT_EQ(c.coins, pressed.coins);
        poll();  // lowers the IR level again
    }
}

TEST_F(GameFolderTest, CardgateWithTheSampleSettingsGeneratesTheAimeFileOnTheScanKey)
{
    LoadedLibrary cardgate = load_plugin(folder / CARDGATE_IN_ZIP);
    ASSERT_NE(nullptr, cardgate.get());
    auto init = BIND_FROM(cardgate, aime_io_init);
    auto nfc_poll = BIND_FROM(cardgate, aime_io_nfc_poll);
    auto get_aime_id = BIND_FROM(cardgate, aime_io_nfc_get_aime_id);
    auto get_felica_id = BIND_FROM(cardgate, aime_io_nfc_get_felica_id);
    ASSERT_EQ(S_OK, init());
    ASSERT_EQ(S_OK, nfc_poll(0));
    std::array<uint8_t, 10> id{};
    // S_FALSE is the answer for no card. It passes SUCCEEDED just as S_OK does, so the tests
    // compare the exact value.
    EXPECT_EQ(S_FALSE, get_aime_id(0, id.data(), id.size())) << "a card without the scan key";

    keys.press(VK_RETURN);
    // The result is kept and checked only after the release, because a failed ASSERT leaves the
    // test and would skip letting go of the key.
    HRESULT scanned = nfc_poll(0);
    keys.release(VK_RETURN);
    ASSERT_EQ(S_OK, scanned);
    ASSERT_EQ(S_OK, get_aime_id(0, id.data(), id.size()));
    uint64_t idm = 0;
    // The same scan must not also present a FeliCa card, in line with felicaGen being 0 in the
    // sample.
    EXPECT_EQ(S_FALSE, get_felica_id(0, &idm));

    std::string digits;
    // Each byte becomes two hex digits, with a leading zero where needed: 0x05 gives "05", and the
    // ten bytes give 20 characters.
    for (uint8_t byte : id) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        digits += pair;
    }
    // Only the first 20 characters are compared, so a line end after them is allowed, while a
    // shorter file fails.
    EXPECT_EQ(digits, scratch.read_file("DEVICE\\aime.txt").substr(0, digits.size()));
    EXPECT_FALSE(scratch.exists("DEVICE\\felica.txt"));
}

}  // namespace
