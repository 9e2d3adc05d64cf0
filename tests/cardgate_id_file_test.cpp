// cardgate's ID files through the real scan path: the forms the reader takes,
// its failures with their log lines, the generated files, and that a player's
// unreadable file is kept before a new ID replaces it.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <regex>
#include <set>

#include "cardgate_fixture.h"
#include "sample_cards.h"
#include "win32_handles.h"

namespace {

using AimeId = CardgateHost::AimeId;

// Writes a file named by a path that may hold any character.
void write_wide_path(const std::wstring &path, const std::string &content)
{
    // Share mode 0 keeps every other open out while this handle lives, so the owner must close it
    // on return before a scan can read the file. CREATE_ALWAYS empties an existing file, which
    // lets a test rewrite the same path.
    win32::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A fatal assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(file) << "GetLastError=" << GetLastError();
    DWORD written = 0;
    WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

// A byte is one or two hex digits with any white space before it. "ABC 1" therefore gives 0xAB,
// then 0x0C because the space ends the pair early, then 0x01. Reading stops after the tenth byte,
// so later text does no harm.
TEST_F(CardgateTest, TheReaderTakesHexPairsInTheirManyForms)
{
    init("[aime]\naimeGen=0\n");
    struct Case {
        const char *content;
        AimeId expected;
    } cases[] = {
        {"01 23 45 67 89 AB CD EF 00 11\n", SAMPLE_AIME_ID},
        {"0123456789ABCDEF0011\n", SAMPLE_AIME_ID},
        {"0123456789abcdef0011", SAMPLE_AIME_ID},
        {"\t 01\r\n23\r\n45 67 89 ab CD eF 00 11\r\n", SAMPLE_AIME_ID},
        {"1 2 3 4 5 6 7 8 9 a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"ABC 1 2 3 4 5 6 7 8", {0xAB, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"0123456789ABCDEF0011 2233 anything after", SAMPLE_AIME_ID},
    };
    for (const Case &c : cases) {
        scratch.write_file("DEVICE\\aime.txt", c.content);
        ASSERT_EQ(S_OK, requested_scan());
        EXPECT_EQ(c.expected, cardgate.aime_id()) << "file: " << c.content;
        // log_lines() hands over only what was logged since its previous call, so this checks the
        // current case alone.
        EXPECT_TRUE(log_lines().empty());
    }

    // Eight bytes of the same file for the FeliCa reader.
    ScratchDirectory felica;
    felica.write_settings("[aime]\naimeGen=0\n");
    // The first eight bytes make the IDm and the trailing 00 11 goes unread.
    felica.write_file("DEVICE\\felica.txt", "01 23 45 67 89 AB CD EF 00 11\n");
    cardgate.init();
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(SAMPLE_FELICA_IDM, cardgate.felica_id());
}

// The number in brackets is the index of the byte that failed, counted from 0. The result is -1
// when the file ended first and 0 when a character was no hex digit: nine good bytes give [9] and
// -1, while GG as the third byte gives [2] and 0.
TEST_F(CardgateTest, AMalformedFileNamesTheFailingByteAndReadsAsNoCard)
{
    init("[aime]\naimeGen=0\n");
    struct Case {
        const char *content;
        const char *logged;
    } cases[] = {
        {"01 02 03 04 05 06 07 08 09\n", "Cardgate DLL: DEVICE\\aime.txt: fscanf[9] failed: -1\n"},
        {"01 02 GG 04 05 06 07 08 09 0A\n", "Cardgate DLL: DEVICE\\aime.txt: fscanf[2] failed: 0\n"},
        {"", "Cardgate DLL: DEVICE\\aime.txt: fscanf[0] failed: -1\n"},
        {"   \r\n\t\n", "Cardgate DLL: DEVICE\\aime.txt: fscanf[0] failed: -1\n"},
    };
    for (const Case &c : cases) {
        scratch.write_file("DEVICE\\aime.txt", c.content);
        EXPECT_EQ(S_OK, requested_scan()) << "a read failure never reaches the host";
        EXPECT_EQ(std::nullopt, cardgate.aime_id());
        EXPECT_EQ(std::vector<std::string>{c.logged}, log_lines()) << "file: " << c.content;
        EXPECT_EQ(c.content, scratch.read_file("DEVICE\\aime.txt")) << "not replaced with aimeGen off";
    }
}

TEST_F(CardgateTest, AGeneratedAimeIdIsTwentyDecimalDigitsAndIsReadBack)
{
    init();
    ASSERT_EQ(S_OK, requested_scan());
    std::optional<AimeId> generated = cardgate.aime_id();
    ASSERT_TRUE(generated.has_value());
    EXPECT_EQ(std::vector<std::string>{"Cardgate DLL: Generated random AiMe ID\n"}, log_lines());

    std::string file = scratch.read_file("DEVICE\\aime.txt");
    // The first class leaves out 3, and nineteen more digits and a CRLF must follow.
    EXPECT_TRUE(std::regex_match(file, std::regex("[0-24-9][0-9]{19}\r\n"))) << file;
    char expected[21];
    // Each byte holds two decimal digits as its hex halves, so 0x45 prints as "45"; the zero
    // padding keeps 0x07 as "07". The 21st character is the terminator.
    for (int i = 0; i < 10; i++) sprintf(expected + 2 * i, "%02x", (*generated)[i]);
    EXPECT_EQ(std::string(expected) + "\r\n", file);

    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(generated, cardgate.aime_id()) << "the next scan reads the same ID back";
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(CardgateTest, GeneratedAimeIdsDifferAndNeverBeginWithThree)
{
    init();
    std::set<std::string> seen;
    for (int i = 0; i < 200; i++) {
        // Without the file the next scan has to generate; otherwise it would read the previous ID
        // back.
        std::remove("DEVICE\\aime.txt");
        ASSERT_EQ(S_OK, requested_scan());
        std::string file = scratch.read_file("DEVICE\\aime.txt");
        // A first digit drawn evenly from all ten would get through 200 rounds with a chance of
        // 0.9^200, below one in a billion.
        ASSERT_NE('3', file[0]);
        seen.insert(file);
    }
    log_lines();
    // The set drops duplicates, so a single repeat would leave 199.
    EXPECT_EQ(200u, seen.size()) << "IDs generated within the same second must not repeat";
}

TEST_F(CardgateTest, AGeneratedFelicaIdmIsSixteenUpperCaseDigitsBeginningWithZero)
{
    // Aime generation is off and there is no Aime file, so the scan gets as far as the FeliCa ID.
    init("[aime]\naimeGen=0\nfelicaGen=1\n");
    ASSERT_EQ(S_OK, requested_scan());
    std::optional<uint64_t> generated = cardgate.felica_id();
    ASSERT_TRUE(generated.has_value());
    EXPECT_LT(*generated, 0x1000000000000000ull) << "the high four bits of byte 0 are clear";
    EXPECT_EQ(std::vector<std::string>{"Cardgate DLL: Generated random FeliCa ID\n"}, log_lines());

    std::string file = scratch.read_file("DEVICE\\felica.txt");
    char expected[17];
    // The padding to 16 digits restores the leading zero that the number itself loses. A match
    // also shows that the file's first pair is the most significant byte.
    sprintf(expected, "%016llX", static_cast<unsigned long long>(*generated));
    EXPECT_EQ(std::string(expected) + "\r\n", file);

    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(generated, cardgate.felica_id());
}

TEST_F(CardgateTest, AMalformedFileIsKeptAsBakBeforeANewIdReplacesIt)
{
    init();
    scratch.write_file("DEVICE\\aime.txt", "0123 45 6\n");
    // A backup already in place must give way to the newer contents.
    scratch.write_file("DEVICE\\aime.txt.bak", "an older backup\n");
    ASSERT_EQ(S_OK, requested_scan());
    ASSERT_TRUE(cardgate.aime_id().has_value());
    EXPECT_EQ("0123 45 6\n", scratch.read_file("DEVICE\\aime.txt.bak"));
    // The order matters: the copy is reported before the new ID. The bytes 01, 23, 45 and 6 are
    // read, so index 4 meets the end of the file.
    EXPECT_EQ((std::vector<std::string>{
                  "Cardgate DLL: DEVICE\\aime.txt: fscanf[4] failed: -1\n",
                  "Cardgate DLL: DEVICE\\aime.txt: malformed, its contents kept as DEVICE\\aime.txt.bak "
                  "before a new ID replaces it\n",
                  "Cardgate DLL: Generated random AiMe ID\n"}),
              log_lines());
}

TEST_F(CardgateTest, AMissingFileIsGeneratedWithoutABackup)
{
    init();
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_TRUE(scratch.exists("DEVICE\\aime.txt"));
    // Only a file that exists and cannot be parsed is backed up.
    EXPECT_FALSE(scratch.exists("DEVICE\\aime.txt.bak"));
}

TEST_F(CardgateTest, AMalformedFileWhoseBackupCannotBeWrittenIsNotReplaced)
{
    init("[aime]\naimeGen=0\nfelicaGen=1\n");
    scratch.write_file("DEVICE\\felica.txt", "not an id\n");
    // The directory occupies the backup's name, so no file can be written there.
    CreateDirectoryW(L"DEVICE\\felica.txt.bak", nullptr);  // A folder where the copy should go.

    // Unlike a malformed file with generation off, which still returns S_OK, a refused replacement
    // is reported to the caller as a failure.
    EXPECT_EQ(E_FAIL, requested_scan());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
    EXPECT_EQ("not an id\n", scratch.read_file("DEVICE\\felica.txt"));
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Cardgate DLL: DEVICE\\felica.txt: fscanf[0] failed: 0\n", lines[0]);
    // The error number is left open because it comes from the system.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Cardgate DLL: DEVICE\\\\felica\\.txt: malformed, left unchanged: "
                                                      "cannot keep a copy as DEVICE\\\\felica\\.txt\\.bak: error [0-9]+\n")))
        << lines[1];
}

TEST_F(CardgateTest, PathsWithNonAsciiNamesOpenAndLogWholeLines)
{
    // A CJK folder and an accented file name.
    const std::wstring folder = L"\u30AB\u30FC\u30C9";
    const std::wstring file = folder + L"\\caf\u00E9.txt";
    CreateDirectoryW(folder.c_str(), nullptr);
    write_wide_path(file, "01 02 03");

    // The settings file is UTF-16 so that it can hold the path.
    std::wstring settings = L"\uFEFF[aime]\r\naimePath=" + file + L"\r\naimeGen=0\r\n";
    // The length is passed explicitly because UTF-16 text is full of zero bytes: "[" is stored as
    // 5B 00, where a plain C string would end.
    scratch.write_file("segatools.ini", std::string(reinterpret_cast<const char *>(settings.data()),
                                                     settings.size() * sizeof(wchar_t)));
    cardgate.init();
    // Discards whatever initialisation logged, so the count below covers the scan alone.
    log_lines();

    EXPECT_EQ(S_OK, requested_scan());
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(1u, lines.size());
    // Each of the folder's three characters is logged as one question mark. The single dot accepts
    // whichever one character stands for the accented letter, and the match to the final newline
    // shows that the line was not cut short.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Cardgate DLL: \\?\\?\\?\\\\caf.\\.txt: fscanf\\[3\\] failed: -1\n")))
        << lines[0];

    // The same path now holds ten bytes, so the reader's success is checked there as well as its
    // failure.
    write_wide_path(file, "00112233445566778899");
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ((AimeId{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}), cardgate.aime_id());
}

}  // namespace
