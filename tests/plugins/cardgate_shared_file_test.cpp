// ID files that other programs share: a file another program holds for a
// moment, two hosts reaching one file by two spellings of its folder, a host
// that stores while another polls, and ID files that are links. Each case
// keeps the player's ID: a file that exists is replaced only when it was read
// and holds no ID, and a poll never waits for another host.
#include <gtest/gtest.h>

#include <windows.h>

#include <bcrypt.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "card_scanner.h"
#include "cardgate_fixture.h"
#include "iat_patch.h"
#include "sample_cards.h"
#include "symbolic_link.h"
#include "win32_handles.h"
#include "id_texts.h"

namespace {

using AimeId = CardgateHost::AimeId;
constexpr BYTE SCAN_KEY = 124;  // F13, which nothing else here uses.

// CreateFileW as cardgate calls it, with the share modes of its reads kept,
// and the next few opens failing as another program's hold would make them.
std::atomic<int> failing_opens{0};
std::atomic<DWORD> failing_error{ERROR_SHARING_VIOLATION};
std::vector<DWORD> read_share_modes;
HANDLE WINAPI watched_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE template_file)
{
    if (access & GENERIC_READ) read_share_modes.push_back(share);
    if (failing_opens > 0) {
        failing_opens--;
        SetLastError(failing_error);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, template_file);
}

// A valid file that another program (an antivirus scan, a backup tool) holds
// for a moment is the player's file all the same: no card while it cannot be
// read, one line, and the ID on the next scan; it is never replaced and uses
// up no backup name.
TEST_F(CardgateTest, AValidFileThatIsBusyForAMomentIsReadOnTheNextScanNeverReplaced)
{
    init("[aime]\naimeGen=1\n");
    scratch.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
    ImportPatch watched(cardgate.library.module(), "KERNEL32.dll", "CreateFileW",
                        reinterpret_cast<void *>(&watched_create_file));
    for (DWORD error : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
        SCOPED_TRACE("error " + std::to_string(error));
        for (int busy_scan = 0; busy_scan < 3; busy_scan++) {
            failing_error = error;
            failing_opens = 1;
            EXPECT_EQ(S_OK, requested_scan());
            EXPECT_EQ(std::nullopt, cardgate.aime_id());
            EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_CANNOT_BE_READ, "DEVICE\\aime.txt", error)},
                      log_lines());
            EXPECT_EQ(SAMPLE_AIME_ID_FILE, scratch.read_file("DEVICE\\aime.txt"));
        }
        EXPECT_EQ(std::set<std::string>{"aime.txt"}, folder_entries(scratch.path() / "DEVICE"))
            << "no backup, no new file";

        EXPECT_EQ(S_OK, requested_scan());
        EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id());
        EXPECT_TRUE(log_lines().empty());
    }
    failing_opens = 0;
}

// The reader lets another host replace the file while it reads it: a replace
// must never fail because a poll was reading.
TEST_F(CardgateTest, TheReaderLetsAnotherHostReplaceTheFileWhileItReads)
{
    init("[aime]\naimeGen=0\n");
    scratch.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
    read_share_modes.clear();
    {
        ImportPatch watched(cardgate.library.module(), "KERNEL32.dll", "CreateFileW",
                            reinterpret_cast<void *>(&watched_create_file));
        ASSERT_EQ(S_OK, requested_scan());
    }
    EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id());
    ASSERT_FALSE(read_share_modes.empty());
    for (DWORD share : read_share_modes) {
        EXPECT_EQ(DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), share);
    }
}

// BCryptGenRandom held until the test lets it go, so that a host stays in the
// middle of its generation for as long as the test likes.
win32::unique_handle generation_entered;
win32::unique_handle generation_released;
NTSTATUS WINAPI held_random_source(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG size, ULONG flags)
{
    SetEvent(generation_entered.get());
    WaitForSingleObject(generation_released.get(), 30000);
    return BCryptGenRandom(algorithm, buffer, size, flags);
}

// This process's cardgate, stopped in the middle of generating an ID for its
// missing file; finish() lets it store the ID.
class HeldGeneration {
public:
    HeldGeneration(CardgateHost &host, FeederBlock &feeder)
        : host_(host),
          patch_(host.library.module(), "bcrypt.dll", "BCryptGenRandom", reinterpret_cast<void *>(&held_random_source))
    {
        generation_entered.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        generation_released.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        store_block_byte(feeder.block().card_scan_request, 1);
        poller_ = std::thread([this] { result_ = host_.poll(0); });
        entered_ = WaitForSingleObject(generation_entered.get(), 10000) == WAIT_OBJECT_0;
    }
    ~HeldGeneration() { finish(); }
    bool entered() const { return entered_; }
    HRESULT finish()
    {
        SetEvent(generation_released.get());
        if (poller_.joinable()) poller_.join();
        return result_;
    }

private:
    CardgateHost &host_;
    ImportPatch patch_;
    std::thread poller_;
    HRESULT result_ = E_UNEXPECTED;
    bool entered_ = false;
};

// One scan of a card_scanner host, triggered by the scan key.
std::optional<ScanReport> scan_once(CardScanner &scanner, const ScanStart &start, Keyboard &keys)
{
    if (!scanner.arm(std::chrono::seconds(30))) return std::nullopt;
    keys.press(SCAN_KEY);
    start.open_gate();
    std::optional<ScanReport> report = scanner.report(std::chrono::seconds(30));
    start.close_gate();
    keys.release(SCAN_KEY);
    return report;
}

// Two hosts whose ID file is one file, reached by one spelling or by two
// (game folders whose DEVICE is a link to one shared folder). While one host
// is in the middle of generating an ID, the other's poll neither waits nor
// fails: it publishes its own, and the host that comes second finds it there
// and hands out that one. One ID lands, and both hosts hand out the ID the
// file holds.
TEST_F(CardgateTest, TwoHostsGeneratingForOneFileBothHandOutTheOneIdThatLanded)
{
    const char SETTINGS[] = "[aime]\naimeGen=1\nscan=124\n";
    RemoveDirectoryW(L"DEVICE");
    CreateDirectoryW(L"shared", nullptr);
    std::vector<std::unique_ptr<SymbolicLink>> links;
    for (const char *game : {"game1", "game2"}) {
        CreateDirectoryA(game, nullptr);
        SetCurrentDirectoryA(game);
        links.push_back(std::make_unique<SymbolicLink>("../shared", "DEVICE"));
        SetCurrentDirectoryW(scratch.path().c_str());
        scratch.write_file(std::string(game) + "\\segatools.ini", SETTINGS);
    }
    CreateDirectoryW(L"DEVICE", nullptr);
    scratch.write_settings(SETTINGS);
    struct Case {
        const char *what;
        const char *storing_folder;
        const char *polling_folder;
        const char *file;
    } cases[] = {
        {"one spelling", ".", ".", "DEVICE\\aime.txt"},
        {"two spellings of one folder", "game1", "game2", "shared\\aime.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(scratch.path() / c.file);
        SetCurrentDirectoryA((scratch.path() / c.polling_folder).string().c_str());
        ScanStart start;
        CardScanner other(start);
        SetCurrentDirectoryA((scratch.path() / c.storing_folder).string().c_str());
        ASSERT_EQ(S_OK, cardgate.init());  // Reads the settings of the storing folder.
        log_lines();

        HeldGeneration held(cardgate, feeder);
        ASSERT_TRUE(held.entered()) << "the storing host did not reach its generation";
        std::optional<ScanReport> meanwhile = scan_once(other, start, keys);
        ASSERT_TRUE(meanwhile.has_value());
        EXPECT_EQ(S_OK, meanwhile->result);
        ASSERT_NE("-", meanwhile->aime) << "no card while the other host generates";
        EXPECT_LT(meanwhile->microseconds, 1000000) << "the poll waited " << meanwhile->microseconds << " us";
        EXPECT_EQ(meanwhile->aime, hex_of_file(scratch.read_file(c.file)));

        ASSERT_EQ(S_OK, held.finish());
        std::optional<AimeId> second = cardgate.aime_id();
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(meanwhile->aime, hex_of_id(*second)) << "the host that came second made an ID of its own";
        EXPECT_EQ(meanwhile->aime, hex_of_file(scratch.read_file(c.file))) << "the landed ID was replaced";

        std::optional<ScanReport> after = scan_once(other, start, keys);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(meanwhile->aime, after->aime);
        SetCurrentDirectoryW(scratch.path().c_str());
    }
}

// Each writer has a temporary name of its own: what another writer left (or
// holds) under the plain ".tmp" name does not stop a store.
TEST_F(CardgateTest, AnotherWritersTemporaryFileDoesNotStopAStore)
{
    init("[aime]\naimeGen=1\n");
    CreateDirectoryW(L"DEVICE\\aime.txt.tmp", nullptr);
    EXPECT_EQ(S_OK, requested_scan());
    std::optional<AimeId> id = cardgate.aime_id();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(hex_of_id(*id), hex_of_file(scratch.read_file("DEVICE\\aime.txt")));
    EXPECT_EQ((std::set<std::string>{"aime.txt", "aime.txt.tmp"}), folder_entries(scratch.path() / "DEVICE"));
    RemoveDirectoryW(L"DEVICE\\aime.txt.tmp");
}

// An ID file that is a link stays one: a new ID replaces the link's target,
// which the other games sharing it then read, and a link whose target is
// missing gets its target created.
TEST_F(CardgateTest, AnIdFileThatIsALinkStaysALinkAndItsTargetGetsTheNewId)
{
    init("[aime]\naimeGen=1\n");
    CreateDirectoryW(L"shared", nullptr);
    struct Case {
        const char *what;
        const char *target_content;  // null: the link dangles
        bool backed_up;
    } cases[] = {
        {"a link to a malformed file", "01 23 GG\n", true},
        {"a link to an empty file", "", false},
        {"a dangling link", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(scratch.path() / "shared" / "aime.txt");
        std::filesystem::remove(scratch.path() / "DEVICE" / "aime.txt.bak");
        scratch.write_file("shared\\aime.txt", c.target_content ? c.target_content : "");
        SetCurrentDirectoryW(L"DEVICE");
        SymbolicLink link("../shared/aime.txt", "aime.txt");
        SetCurrentDirectoryW(scratch.path().c_str());
        if (!c.target_content) std::filesystem::remove(scratch.path() / "shared" / "aime.txt");
        log_lines();

        EXPECT_EQ(S_OK, requested_scan());
        std::optional<AimeId> id = cardgate.aime_id();
        ASSERT_TRUE(id.has_value());
        ASSERT_TRUE(scratch.exists("shared\\aime.txt")) << "the target was not created";
        EXPECT_EQ(hex_of_id(*id), hex_of_file(scratch.read_file("shared\\aime.txt"))) << "the target holds the new ID";
        EXPECT_EQ(c.backed_up, scratch.exists("DEVICE\\aime.txt.bak"));

        // Still a link: what the target gets next is what the ID file reads.
        scratch.write_file("shared\\aime.txt", SAMPLE_AIME_ID_FILE);
        EXPECT_EQ(SAMPLE_AIME_ID_FILE, scratch.read_file("DEVICE\\aime.txt")) << "the link was replaced by a file";
        EXPECT_EQ(std::set<std::string>{"aime.txt"}, folder_entries(scratch.path() / "shared"))
            << "a temporary file left";
    }
}

// A malformed or empty file with two names (hard links) is left alone with a
// line that says which it is: a new file at one name would part the names,
// so each game would read another ID. Both names keep the file, and nothing
// is added.
TEST_F(CardgateTest, AMalformedOrEmptyFileWithTwoNamesIsLeftAloneAndTheLineSaysSo)
{
    struct Case {
        const char *content;
        const char *word;
        int index, result;
    } cases[] = {{"01 23 GG\n", "malformed", 2, 0}, {"", "empty", 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        ScratchDirectory dir;
        CreateDirectoryW(L"DEVICE", nullptr);
        CreateDirectoryW(L"other", nullptr);
        dir.write_settings("[aime]\naimeGen=1\n");
        ASSERT_EQ(S_OK, cardgate.init());
        dir.write_file("DEVICE\\aime.txt", c.content);
        ASSERT_TRUE(CreateHardLinkW(L"other\\aime.txt", L"DEVICE\\aime.txt", nullptr)) << GetLastError();
        log_lines();
        for (int scan = 0; scan < 2; scan++) {
            EXPECT_EQ(E_FAIL, requested_scan());
            EXPECT_EQ(std::nullopt, cardgate.aime_id());
            EXPECT_EQ((std::vector<std::string>{cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", c.index, c.result),
                                                cardgate_line(LINE_HARD_LINKED, "DEVICE\\aime.txt", c.word, 2ul)}),
                      log_lines());
        }
        dir.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
        EXPECT_EQ(SAMPLE_AIME_ID_FILE, dir.read_file("other\\aime.txt")) << "the names were parted";
        EXPECT_EQ(std::set<std::string>{"aime.txt"}, folder_entries(dir.path() / "DEVICE"));
        EXPECT_EQ(S_OK, requested_scan());
        EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id());
    }
}

}  // namespace
