// cardgate's ID files through the real scan path: the forms the reader takes,
// its failures with their log lines, the generated files, that a player's
// unreadable file is kept before a new ID replaces it, and that paths naming
// devices or a failing random source give no card rather than a stuck or
// ended game.
#include <gtest/gtest.h>

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <set>

#include "card_scanner.h"
#include "cardgate_fixture.h"
#include "iat_patch.h"
#include "sample_cards.h"
#include "id_texts.h"
#include "win32_handles.h"

namespace {

using AimeId = CardgateHost::AimeId;

// Writes a file named by a path that may hold any character.
void write_wide_path(const std::wstring &path, const std::string &content)
{
    win32::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file) << "GetLastError=" << GetLastError();
    DWORD written = 0;
    WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

// A text as Notepad saves it as "Unicode": UTF-16 with its byte-order mark.
std::string utf16(const std::string &ascii, bool big_endian = false)
{
    std::string wide = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii)
        wide += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
}
const char UTF8_MARK[] = "\xEF\xBB\xBF";
#define WRITE_PAIRS "write the ID as hex digit pairs\n"

NTSTATUS WINAPI failing_random_source(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG)
{
    return static_cast<NTSTATUS>(0xC0000001L);  // STATUS_UNSUCCESSFUL
}

TEST_F(CardgateTest, TheReaderTakesHexPairsInTheirManyForms)
{
    init("[aime]\naimeGen=0\n");
    struct Case {
        std::string content;
        AimeId expected;
    } cases[] = {
        {"01 23 45 67 89 AB CD EF 00 11\n", SAMPLE_AIME_ID},
        {"0123456789ABCDEF0011\n", SAMPLE_AIME_ID},
        {"0123456789abcdef0011", SAMPLE_AIME_ID},
        {"\t 01\r\n23\r\n45 67 89 ab CD eF 00 11\r\n", SAMPLE_AIME_ID},
        {"1 2 3 4 5 6 7 8 9 a", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // A digit before white space is a byte of its own, also after a pair.
        {"ABC 1 2 3 4 5 6 7 8\n", {0xAB, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"0123456789abcdef00 1\n", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x01}},
        {"1 2 3 4 5 6 7 8 9 0a\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A}},
        {"0123456789ABCDEF0011 2233 anything after", SAMPLE_AIME_ID},
        {"0123456789ABCDEF0011-+0x anything after", SAMPLE_AIME_ID},
        {std::string(UTF8_MARK) + "0123456789ABCDEF0011\r\n", SAMPLE_AIME_ID},
        {utf16("01 23 45 67 89 AB CD EF 00 11\r\n"), SAMPLE_AIME_ID},
        {utf16("0123456789abcdef0011\r\n", true), SAMPLE_AIME_ID},
        {utf16("0123456789ABCDEF0011") + "\x3D\xD8", SAMPLE_AIME_ID},
    };
    for (const Case &c : cases) {
        scratch.write_file("DEVICE\\aime.txt", c.content);
        ASSERT_EQ(S_OK, requested_scan());
        EXPECT_EQ(c.expected, cardgate.aime_id()) << "file: " << c.content;
        EXPECT_EQ(std::vector<std::string>{}, log_lines());
    }

    // Eight bytes of the same file for the FeliCa reader.
    ScratchDirectory felica;
    felica.write_settings("[aime]\naimeGen=0\n");
    felica.write_file("DEVICE\\felica.txt", "01 23 45 67 89 AB CD EF 00 11\n");
    cardgate.init();
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(SAMPLE_FELICA_IDM, cardgate.felica_id());
}

TEST_F(CardgateTest, AMalformedFileNamesTheFailingByteAndReadsAsNoCard)
{
    init("[aime]\naimeGen=0\n");
    struct Case {
        std::string content;
        std::string logged;
    } cases[] = {
        {"01 02 03 04 05 06 07 08 09\n", cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 9, -1)},
        {"01 02 GG 04 05 06 07 08 09 0A\n", cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 2, 0)},
        {"", cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, -1)},
        {"   \r\n\t\n", cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, -1)},
        // Signs and prefixes are no part of an ID: they stand where a byte should
        // start, and the line says which and where.
        {"-1 02 03 04 05 06 07 08 09 0A\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'-'", 0ul)},
        {"+f 02 03 04 05 06 07 08 09 0A\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'+'", 0ul)},
        {"01 02 -3 04 05 06 07 08 09 0A\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'-'", 6ul)},
        {"0x12 34 56 78 9A BC DE F0 12 34\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'0x'", 0ul)},
        {"0x0123456789ABCDEF0011\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'0x'", 0ul)},
        {"01 02 03 0X04 05 06 07 08 09 0A\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'0X'", 9ul)},
        {"\v0123456789ABCDEF0011\n", cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "vertical tab", 0ul)},
        // Marks: only at the very start, and a file of a mark alone is empty.
        {UTF8_MARK, cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, -1)},
        {"01 " + std::string(UTF8_MARK) + "02 03 04 05 06 07 08 09 0A",
         cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 1, 0)},
        {utf16("01 02 03 04 05 06 07 08 09"), cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 9, -1)},
        // A character beyond ASCII (U+0141, U+0130) is no hex digit.
        {utf16("01 02 03 04 05 06 07 08 09 ") + "A\x01", cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 9, 0)},
        {utf16("01 02 -3 04 05 06 07 08 09 0A", true), cardgate_line(LINE_MISSPELLED, "DEVICE\\aime.txt", "'-'", 14ul)},
        {"\xFF\xFE" + std::string("0\x01", 2) + utf16(" 02 03 04 05 06 07 08 09 0A").substr(2),
         cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, 0)},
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
    EXPECT_EQ(std::vector<std::string>{LINE_GENERATED_AIME}, log_lines());

    std::string file = scratch.read_file("DEVICE\\aime.txt");
    EXPECT_TRUE(std::regex_match(file, std::regex("[0-24-9][0-9]{19}\r\n"))) << file;
    char expected[21];
    for (int i = 0; i < 10; i++)
        sprintf(expected + 2 * i, "%02x", (*generated)[i]);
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
        std::remove("DEVICE\\aime.txt");
        ASSERT_EQ(S_OK, requested_scan());
        std::string file = scratch.read_file("DEVICE\\aime.txt");
        ASSERT_NE('3', file[0]);
        seen.insert(file);
    }
    log_lines();
    EXPECT_EQ(200u, seen.size()) << "IDs generated within the same second must not repeat";
}

TEST_F(CardgateTest, AGeneratedFelicaIdmIsSixteenUpperCaseDigitsBeginningWithZero)
{
    init("[aime]\naimeGen=0\nfelicaGen=1\n");
    ASSERT_EQ(S_OK, requested_scan());
    std::optional<uint64_t> generated = cardgate.felica_id();
    ASSERT_TRUE(generated.has_value());
    EXPECT_LT(*generated, 0x1000000000000000ull) << "the high four bits of byte 0 are clear";
    EXPECT_EQ(std::vector<std::string>{LINE_GENERATED_FELICA}, log_lines());

    std::string file = scratch.read_file("DEVICE\\felica.txt");
    char expected[17];
    sprintf(expected, "%016llX", static_cast<unsigned long long>(*generated));
    EXPECT_EQ(std::string(expected) + "\r\n", file);

    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(generated, cardgate.felica_id());
}

TEST_F(CardgateTest, AFelicaFileWrittenWithAPrefixGivesNoCardNotAnotherCard)
{
    init("[aime]\naimeGen=0\n");
    scratch.write_file("DEVICE\\felica.txt", "0x012E4CD8A1B2C3D4\n");
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
    EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_MISSPELLED, "DEVICE\\felica.txt", "'0x'", 0ul)}, log_lines());

    scratch.write_file("DEVICE\\felica.txt", "012E4CD8A1B2C3D4\n");
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ(0x012E4CD8A1B2C3D4ull, cardgate.felica_id());
}

// A file that holds an ID in a spelling the reader refuses (a 0x prefix,
// separators, white space it does not take, one unbroken run of digits of an
// odd length) is the player's card all the same: with generation on it gives no
// card, stays as it is, and one line says what is wrong and where.
TEST_F(CardgateTest, AnIdInAnotherSpellingIsNeverReplacedAndTheLineSaysWhatAndWhere)
{
    struct Case {
        const char *settings;
        const char *path;
        std::string content;
        const char *what;  // the line, after the path
    } cases[] = {
        {"[aime]\n", "DEVICE\\aime.txt", "0x0123456789ABCDEF0011\n", "'0x' at byte 0"},
        {"[aime]\n", "DEVICE\\aime.txt", "0X01 23 45 67 89 AB CD EF 00 11\n", "'0X' at byte 0"},
        {"[aime]\n", "DEVICE\\aime.txt", "01-23-45-67-89-AB-CD-EF-00-11\n", "'-' at byte 2"},
        {"[aime]\n", "DEVICE\\aime.txt", "01:23:45:67:89:ab:cd:ef:00:11\r\n", "':' at byte 2"},
        {"[aime]\n", "DEVICE\\aime.txt", "01, 23, 45, 67, 89, AB, CD, EF, 00, 11\n", "',' at byte 2"},
        {"[aime]\n", "DEVICE\\aime.txt", "01 23 45 67 89 AB CD EF 00 -11", "'-' at byte 27"},
        {"[aime]\n", "DEVICE\\aime.txt", "\v0123456789ABCDEF0011\n", "vertical tab at byte 0"},
        {"[aime]\n", "DEVICE\\aime.txt", "\f01 23 45 67 89 AB CD EF 00 11\n", "form feed at byte 0"},
        {"[aime]\n", "DEVICE\\aime.txt", utf16("0x0123456789ABCDEF0011"), "'0x' at byte 2"},
        // A mistyped run of digits is no other card.
        {"[aime]\n", "DEVICE\\aime.txt", "0123456789ABCDEF001\n", "19 digits in a row at byte 0"},
        {"[aime]\n", "DEVICE\\aime.txt", "0123456789ABCDEF00112\r\n", "21 digits in a row at byte 0"},
        {"[aime]\naimeGen=0\nfelicaGen=1\n", "DEVICE\\felica.txt", "0x012E4CD8A1B2C3D4\n", "'0x' at byte 0"},
        {"[aime]\naimeGen=0\nfelicaGen=1\n", "DEVICE\\felica.txt", "012E4CD8A1B2C3D\n", "15 digits in a row at byte 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        init(c.settings);
        scratch.write_file(c.path, c.content);
        for (int scan = 0; scan < 2; scan++) {
            EXPECT_EQ(S_OK, requested_scan());
            EXPECT_EQ(std::nullopt, cardgate.aime_id());
            EXPECT_EQ(std::nullopt, cardgate.felica_id());
            EXPECT_EQ(
                std::vector<std::string>{"Cardgate DLL: " + std::string(c.path) + ": " + c.what + ": " WRITE_PAIRS},
                log_lines());
            EXPECT_EQ(c.content, scratch.read_file(c.path)) << "the file changed";
            EXPECT_FALSE(scratch.exists(std::string(c.path) + ".bak"));
        }
        std::remove(c.path);
    }
}

// Runs of digits that hold an ID and its end: the ID's own length, or more
// digits in pairs, read as before.
TEST_F(CardgateTest, ARunOfDigitPairsAsLongAsTheIdOrLongerIsRead)
{
    init("[aime]\naimeGen=0\n");
    for (const char *content : {"0123456789ABCDEF0011\n", "0123456789ABCDEF00112233\n", "0123456789ABCDEF0011 2"}) {
        scratch.write_file("DEVICE\\aime.txt", content);
        ASSERT_EQ(S_OK, requested_scan());
        EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id()) << content;
        EXPECT_TRUE(log_lines().empty());
    }
    scratch.write_file("DEVICE\\felica.txt", "0123456789ABCDEF0011\n");
    std::remove("DEVICE\\aime.txt");
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(SAMPLE_FELICA_IDM, cardgate.felica_id());
}

// An empty file (an in-place writer caught mid-write) holds nothing to keep:
// a new ID replaces it without using up a backup name.
TEST_F(CardgateTest, AnEmptyFileIsGeneratedIntoWithoutABackup)
{
    init();
    scratch.write_file("DEVICE\\aime.txt", "");
    ASSERT_EQ(S_OK, requested_scan());
    ASSERT_TRUE(cardgate.aime_id().has_value());
    EXPECT_EQ((std::vector<std::string>{cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, -1), LINE_GENERATED_AIME}),
              log_lines());
    EXPECT_FALSE(scratch.exists("DEVICE\\aime.txt.bak"));
}

// A file far larger than any ID is malformed without being read through;
// and with the random source failing, no copy of it is made on each scan.
TEST_F(CardgateTest, AFileFarLargerThanAnIdIsMalformedAndNotCopiedWhenNoIdCanBeDrawn)
{
    init("[aime]\naimeGen=0\n");
    std::string large = std::string(SAMPLE_AIME_ID_FILE) + std::string(2 << 20, ' ');
    scratch.write_file("DEVICE\\aime.txt", large);
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ(std::nullopt, cardgate.aime_id()) << "a file of " << large.size() << " bytes gave an ID";
    EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_FAR_TOO_LARGE, "DEVICE\\aime.txt", double(large.size()))},
              log_lines());

    init("[aime]\naimeGen=1\n");
    scratch.write_file("DEVICE\\aime.txt", "not an id\n");
    {
        ImportPatch failing(cardgate.library.module(), "bcrypt.dll", "BCryptGenRandom",
                            reinterpret_cast<void *>(&failing_random_source));
        EXPECT_EQ(E_FAIL, requested_scan());
    }
    EXPECT_EQ((std::vector<std::string>{cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, 0),
                                        cardgate_line(LINE_RANDOM_FAILED, 0xc0000001ul)}),
              log_lines());
    EXPECT_FALSE(scratch.exists("DEVICE\\aime.txt.bak")) << "a copy made for an ID that could not be drawn";
    EXPECT_EQ("not an id\n", scratch.read_file("DEVICE\\aime.txt"));
}

std::string moved_line(const std::string &path, const std::string &suffix)
{
    return cardgate_line(LINE_MOVED_ASIDE, path.c_str(), path.c_str(), suffix.c_str());
}

// A backup never replaces an older one: each malformed file takes the first
// free name of the series .bak, .bak1 to .bak9.
TEST_F(CardgateTest, EachMalformedFileIsKeptUnderTheFirstFreeBackupName)
{
    init();
    scratch.write_file("DEVICE\\aime.txt.bak", "an older backup\n");
    scratch.write_file("DEVICE\\aime.txt", "0123 45 6\n");
    ASSERT_EQ(S_OK, requested_scan());
    ASSERT_TRUE(cardgate.aime_id().has_value());
    EXPECT_EQ((std::vector<std::string>{cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 4, -1),
                                        moved_line("DEVICE\\aime.txt", ".bak1"), LINE_GENERATED_AIME}),
              log_lines());

    scratch.write_file("DEVICE\\aime.txt", "a second malformed file\n");
    ASSERT_EQ(S_OK, requested_scan());
    ASSERT_TRUE(cardgate.aime_id().has_value());
    EXPECT_EQ(moved_line("DEVICE\\aime.txt", ".bak2"), log_lines().at(1));

    EXPECT_EQ("an older backup\n", scratch.read_file("DEVICE\\aime.txt.bak"));
    EXPECT_EQ("0123 45 6\n", scratch.read_file("DEVICE\\aime.txt.bak1"));
    EXPECT_EQ("a second malformed file\n", scratch.read_file("DEVICE\\aime.txt.bak2"));
    EXPECT_FALSE(scratch.exists("DEVICE\\aime.txt.bak3"));
}

TEST_F(CardgateTest, WhenEveryBackupNameIsTakenTheFileIsKeptAndNothingGenerated)
{
    init("[aime]\naimeGen=0\nfelicaGen=1\n");
    scratch.write_file("DEVICE\\felica.txt.bak", "backup 0\n");
    for (int i = 1; i <= 8; i++)
        scratch.write_file("DEVICE\\felica.txt.bak" + std::to_string(i), "backup\n");
    CreateDirectoryW(L"DEVICE\\felica.txt.bak9", nullptr);  // A folder takes a name as well.
    scratch.write_file("DEVICE\\felica.txt", "not an id\n");

    for (int scan = 0; scan < 2; scan++) {
        EXPECT_EQ(E_FAIL, requested_scan());
        EXPECT_EQ(std::nullopt, cardgate.felica_id());
        EXPECT_EQ((std::vector<std::string>{cardgate_line(LINE_MALFORMED, "DEVICE\\felica.txt", 0, 0),
                                            cardgate_line(LINE_NO_BACKUP_NAME, "DEVICE\\felica.txt",
                                                          "DEVICE\\felica.txt", "DEVICE\\felica.txt", 9)}),
                  log_lines());
        EXPECT_EQ("not an id\n", scratch.read_file("DEVICE\\felica.txt"));
        EXPECT_EQ("backup 0\n", scratch.read_file("DEVICE\\felica.txt.bak"));
    }
}

TEST_F(CardgateTest, AMissingFileIsGeneratedWithoutABackup)
{
    init();
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_TRUE(scratch.exists("DEVICE\\aime.txt"));
    EXPECT_FALSE(scratch.exists("DEVICE\\aime.txt.bak"));
}

BOOL WINAPI refused_rename(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A malformed file that cannot be moved aside stays where it is, and no new
// ID takes its place: nothing of the new ID is left behind.
TEST_F(CardgateTest, AMalformedFileThatCannotBeMovedAsideIsNotReplaced)
{
    init("[aime]\naimeGen=0\nfelicaGen=1\n");
    scratch.write_file("DEVICE\\felica.txt", "not an id\n");
    ImportPatch refused(cardgate.library.module(), "KERNEL32.dll", "SetFileInformationByHandle",
                        reinterpret_cast<void *>(&refused_rename));

    EXPECT_EQ(E_FAIL, requested_scan());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
    EXPECT_EQ("not an id\n", scratch.read_file("DEVICE\\felica.txt"));
    EXPECT_EQ((std::vector<std::string>{
                  cardgate_line(LINE_MALFORMED, "DEVICE\\felica.txt", 0, 0),
                  cardgate_line(LINE_CANNOT_MOVE_ASIDE, "DEVICE\\felica.txt", "DEVICE\\felica.txt", ".bak", 5ul)}),
              log_lines());
    EXPECT_EQ(std::set<std::string>{"felica.txt"}, folder_entries(scratch.path() / "DEVICE"));
}

// The system's random source failing is no reason to end the game: the scan
// gives no card, says why, and leaves the files alone.

TEST_F(CardgateTest, AFailingRandomSourceGivesNoCardAndTheGameGoesOn)
{
    struct Case {
        const char *settings;
        const char *path;
    } cases[] = {
        {"[aime]\n", "DEVICE\\aime.txt"},
        {"[aime]\naimeGen=0\nfelicaGen=1\n", "DEVICE\\felica.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        CardgateHost host;
        scratch.write_settings(c.settings);
        ASSERT_EQ(S_OK, host.init());
        log_lines();
        ImportPatch failing(host.library.module(), "bcrypt.dll", "BCryptGenRandom",
                            reinterpret_cast<void *>(&failing_random_source));
        for (int scan = 0; scan < 2; scan++) {
            store_block_byte(feeder.block().card_scan_request, 1);
            EXPECT_EQ(E_FAIL, host.poll(0));
            EXPECT_EQ(std::nullopt, host.aime_id());
            EXPECT_EQ(std::nullopt, host.felica_id());
            EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_RANDOM_FAILED, 0xc0000001ul)}, log_lines());
            EXPECT_FALSE(scratch.exists(c.path));
        }
    }
}

// A path that names a device (a serial port, the console, the auxiliary
// device, with or without a folder and an extension) is no ID file: the poll
// returns at once with no card. Polled in a process of its own, which is
// ended if the poll hangs.
TEST_F(CardgateTest, APathNamingADeviceReturnsWithinASecondAndSaysItIsNotAFile)
{
    const char *devices[] = {"COM1", "AUX",     "DEVICE\\aux.txt", "CON",         "conin$", "NUL",
                             "LPT1", "PRN.txt", "DEVICE\\com9.id", "\\\\.\\COM1", "com1:",  "Nul.txt"};
    long long longest = 0;
    for (const char *device : devices) {
        for (const char *generation : {"aimeGen=1", "aimeGen=0\nfelicaGen=0"}) {
            SCOPED_TRACE(std::string(device) + ", " + generation);
            scratch.write_settings(std::string("[aime]\naimePath=") + device + "\n" + generation + "\nscan=124\n");
            ScanStart start;
            CardScanner scanner(start);
            ASSERT_TRUE(scanner.arm(std::chrono::seconds(30)));
            debug_output().flush();
            debug_output().take();
            keys.press(124);  // F13, which nothing else here uses.
            start.open_gate();
            std::optional<ScanReport> report = scanner.report(std::chrono::seconds(10));
            keys.release(124);
            if (!report) {
                scanner.terminate();
                ADD_FAILURE() << "the poll did not return within 10 s";
                continue;
            }
            EXPECT_LT(report->microseconds, 1000000) << "the poll took " << report->microseconds << " us";
            longest = std::max(longest, report->microseconds);
            EXPECT_EQ(std::string(generation) == "aimeGen=1" ? E_FAIL : S_OK, report->result);
            EXPECT_EQ("-", report->aime);
            debug_output().flush();
            std::vector<std::string> lines;
            for (const DebugMessage &message : debug_output().take()) {
                if (message.process_id == scanner.process_id()) lines.push_back(message.text);
            }
            EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_NOT_A_FILE, device)}, lines);
        }
    }
    std::printf("longest poll of a device path: %lld us\n", longest);
}

// A folder in the file's place, named or by a path that ends in a separator,
// says so after the usual line, every scan, and nothing is made.
TEST_F(CardgateTest, AnEmptyPathOrAFolderCannotBeWrittenWithTheUsualCodes)
{
    CreateDirectoryW(L"DEVICE\\folder.txt", nullptr);
    struct Case {
        const char *path;
        std::string logged;
    } cases[] = {
        {"", cardgate_line(LINE_OPEN_FAILED, "", 2)},
        {"DEVICE\\folder.txt", cardgate_line(LINE_OPEN_FAILED, "DEVICE\\folder.txt", 13)},
        {"DEVICE\\", cardgate_line(LINE_OPEN_FAILED, "DEVICE\\", 13)},
    };
    for (const Case &c : cases) {
        init(std::string("[aime]\naimePath=") + c.path + "\n");
        std::vector<std::string> expected{c.logged};
        if (c.path[0] != '\0') expected.push_back(cardgate_line(LINE_FOLDER_IN_PLACE, c.path));
        for (int scan = 0; scan < 2; scan++) {
            EXPECT_EQ(E_FAIL, requested_scan());
            EXPECT_EQ(std::nullopt, cardgate.aime_id());
            EXPECT_EQ(expected, log_lines()) << c.path;
        }
    }
    EXPECT_EQ(std::set<std::string>{"folder.txt"}, folder_entries(scratch.path() / "DEVICE"));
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
    scratch.write_file("segatools.ini",
                       std::string(reinterpret_cast<const char *>(settings.data()), settings.size() * sizeof(wchar_t)));
    cardgate.init();
    log_lines();

    EXPECT_EQ(S_OK, requested_scan());
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("Cardgate DLL: \\?\\?\\?\\\\caf.\\.txt: fscanf\\[3\\] failed: -1\n")))
        << lines[0];

    write_wide_path(file, "00112233445566778899");
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ((AimeId{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}), cardgate.aime_id());
}

}  // namespace
