// Campaign: two hosts scanning the same ID file at once, as one press of the
// scan key triggers both: in one game folder, and in two game folders whose
// DEVICE is a link to one shared folder. Each round starts from a missing,
// malformed or valid Aime file, releases both polls together and judges the
// end: a host that found the other storing has no card for that scan and
// reads the stored ID on its next; both end with one ID, the one the file
// holds; a malformed file is kept exactly once, under the first backup name;
// a valid one is untouched; nothing else is left in the folder. The longest
// poll is reported: no poll waits for the other host.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "campaign.h"
#include "card_scanner.h"
#include "cardgate_fixture.h"
#include "cardgate_host.h"
#include "feeder_block.h"
#include "keyboard.h"
#include "scratch_directory.h"
#include "symbolic_link.h"
#include "id_texts.h"

namespace {

constexpr BYTE SCAN_KEY = 124;  // F13, which nothing else here uses.
const char VALID[] = "0123456789abcdef0011\r\n";
const char MALFORMED[] = "01 23 GG\n";

// Where the two hosts run and where their ID file is.
struct Layout {
    std::filesystem::path first_folder, second_folder;
    std::filesystem::path device;  // the folder that holds aime.txt
    // Where a backup may land: beside the path each host was given.
    std::vector<std::filesystem::path> backup_folders = {device};
};

bool is_backup(const std::filesystem::path &name)
{
    return name.filename().string().find(".bak") != std::string::npos;
}

// A scanner's poll released with the other's; nothing when it did not return.
struct Poll {
    CardScanner *scanner;
    std::optional<ScanReport> report;
};

void play_rounds(Campaign &campaign, ScratchDirectory &dir, const Layout &layout)
{
    Keyboard keys;
    ScanStart start;
    SetCurrentDirectoryW(layout.first_folder.c_str());
    CardScanner first(start);
    SetCurrentDirectoryW(layout.second_folder.c_str());
    CardScanner second(start);
    SetCurrentDirectoryW(dir.path().c_str());
    std::map<std::string, int> starts;
    int split_ids = 0, lost_backups = 0, strays = 0, waits = 0, polls = 0;
    long long longest_us = 0;

    while (campaign.next_round()) {
        std::mt19937 rng(campaign.round_seed());
        enum { missing, malformed, valid } before = decltype(before)(rng() % 3);
        const char *before_name[] = {"missing", "malformed", "valid"};
        SCOPED_TRACE("round " + std::to_string(campaign.rounds()) + ": " + before_name[before]);
        starts[before_name[before]]++;

        for (const auto &entry : std::filesystem::directory_iterator(layout.device)) {
            std::filesystem::remove(entry.path());
        }
        for (const auto &folder : layout.backup_folders) {
            for (const auto &entry : std::filesystem::directory_iterator(folder)) {
                if (is_backup(entry.path())) std::filesystem::remove(entry.path());
            }
        }
        std::filesystem::path file = layout.device / "aime.txt";
        std::filesystem::path relative = std::filesystem::relative(file, dir.path());
        if (before == malformed) dir.write_file(relative, MALFORMED);
        if (before == valid) dir.write_file(relative, VALID);

        // Both polls released together; a host that found the other one
        // storing scans again, as the game polls again on its next frame.
        std::string ids[2] = {"-", "-"};
        CardScanner *scanners[2] = {&first, &second};
        for (int scan = 0; scan < 10 && (ids[0] == "-" || ids[1] == "-"); scan++) {
            if (scan > 0) waits++;
            bool armed[2] = {false, false};
            for (int host = 0; host < 2; host++) {
                if (ids[host] != "-") continue;
                ASSERT_TRUE(scanners[host]->arm(std::chrono::seconds(30)));
                armed[host] = true;
            }
            keys.press(SCAN_KEY);
            start.open_gate();
            for (int host = 0; host < 2; host++) {
                if (!armed[host]) continue;
                std::optional<ScanReport> report = scanners[host]->report(std::chrono::seconds(30));
                ASSERT_TRUE(report) << "a poll did not return";
                polls++;
                longest_us = std::max(longest_us, report->microseconds);
                EXPECT_EQ(S_OK, report->result);
                ids[host] = report->aime;
            }
            start.close_gate();
            keys.release(SCAN_KEY);
        }

        std::string held = hex_of_file(dir.read_file(relative));
        if (ids[0] != ids[1] || ids[0] != held) split_ids++;
        EXPECT_NE("-", ids[0]) << "no card after ten scans";
        EXPECT_EQ(ids[0], ids[1]) << "the two hosts were handed different IDs";
        EXPECT_EQ(held, ids[0]) << "the ID handed out is not the one the file holds";
        if (before == valid) {
            EXPECT_EQ(VALID, dir.read_file(relative));
        }

        // One backup of a malformed file, under the spelling of the host
        // that moved it aside; nothing else anywhere.
        std::vector<std::filesystem::path> backups;
        std::set<std::string> others;
        for (const auto &entry : std::filesystem::directory_iterator(layout.device)) {
            std::string name = entry.path().filename().string();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            if (!is_backup(entry.path()) && name != "aime.txt") others.insert(name);  // Names are case-blind.
        }
        for (const auto &folder : layout.backup_folders) {
            for (const auto &entry : std::filesystem::directory_iterator(folder)) {
                if (is_backup(entry.path())) backups.push_back(entry.path());
            }
        }
        if (!others.empty() || backups.size() != (before == malformed ? 1u : 0u)) strays++;
        EXPECT_EQ(std::set<std::string>{}, others);
        EXPECT_EQ(before == malformed ? 1u : 0u, backups.size());
        if (before == malformed && backups.size() == 1) {
            std::string kept = dir.read_file(std::filesystem::relative(backups[0], dir.path()));
            if (kept != MALFORMED) lost_backups++;
            EXPECT_EQ(MALFORMED, kept);
        }
        if (testing::Test::HasFailure()) break;
    }

    std::ostringstream findings;
    findings << "starts";
    for (const auto &[name, count] : starts)
        findings << " " << name << " " << count;
    findings << "; rounds with two IDs or an ID not in the file " << split_ids << ", backups not holding the old file "
             << lost_backups << ", folders with other names " << strays << "; " << polls << " polls, " << waits
             << " scans again after no card, longest poll " << longest_us << " us";
    campaign.report(findings.str());
}

TEST(TwoHostsScanning, BothGetTheOneIdTheFileHoldsAndEveryBackupHoldsWhatWasThere)
{
    Campaign campaign("two hosts scanning", 30);
    ScratchDirectory dir;
    dir.write_settings("[aime]\naimeGen=1\nscan=124\n");
    std::filesystem::create_directories(dir.path() / "DEVICE");
    play_rounds(campaign, dir, {dir.path(), dir.path(), dir.path() / "DEVICE"});
}

TEST(TwoHostsScanning, ThroughTwoSpellingsOfOneFolderBothGetTheOneIdTheFileHolds)
{
    Campaign campaign("two hosts scanning, two spellings", 20);
    ScratchDirectory dir;
    std::filesystem::create_directories(dir.path() / "shared");
    std::vector<std::unique_ptr<SymbolicLink>> links;
    for (const char *game : {"game1", "game2"}) {
        std::filesystem::create_directories(dir.path() / game);
        SetCurrentDirectoryW((dir.path() / game).c_str());
        links.push_back(std::make_unique<SymbolicLink>("../shared", "DEVICE"));
        SetCurrentDirectoryW(dir.path().c_str());
        dir.write_file(std::string(game) + "\\segatools.ini", "[aime]\naimeGen=1\nscan=124\n");
    }
    play_rounds(campaign, dir, {dir.path() / "game1", dir.path() / "game2", dir.path() / "shared"});
}

// Two hosts naming one file in spellings that the system reads as one name:
// a trailing dot, a trailing space, other letter case, '/' and "..".
TEST(TwoHostsScanning, ThroughSpellingsTheSystemReadsAsOneNameBothGetTheOneId)
{
    Campaign campaign("two hosts scanning, trailing dots and spaces", 20);
    ScratchDirectory dir;
    std::filesystem::create_directories(dir.path() / "shared");
    const char *settings[] = {"[aime]\naimeGen=1\nscan=124\naimePath=..\\shared\\aime.txt.\n",
                              "[aime]\naimeGen=1\nscan=124\naimePath=../game1/../SHARED/AIME.TXT \n"};
    for (int host = 0; host < 2; host++) {
        std::string game = "game" + std::to_string(host + 1);
        std::filesystem::create_directories(dir.path() / game);
        dir.write_file(game + "\\segatools.ini", settings[host]);
    }
    play_rounds(campaign, dir, {dir.path() / "game1", dir.path() / "game2", dir.path() / "shared"});
}

// Two game folders whose ID files are links to one shared file: while it is
// missing both links dangle, and the new ID must land in the shared file,
// not replace either link.
TEST(TwoHostsScanning, ThroughLinksToOneFileThatMayDangleBothGetTheOneId)
{
    Campaign campaign("two hosts scanning, links to one file", 20);
    ScratchDirectory dir;
    std::filesystem::create_directories(dir.path() / "shared");
    dir.write_file("shared\\aime.txt", VALID);  // A link is made to a file that exists.
    std::vector<std::unique_ptr<SymbolicLink>> links;
    for (const char *game : {"game1", "game2"}) {
        std::filesystem::create_directories(dir.path() / game / "DEVICE");
        SetCurrentDirectoryW((dir.path() / game / "DEVICE").c_str());
        links.push_back(std::make_unique<SymbolicLink>("../../shared/aime.txt", "aime.txt"));
        SetCurrentDirectoryW(dir.path().c_str());
        dir.write_file(std::string(game) + "\\segatools.ini", "[aime]\naimeGen=1\nscan=124\n");
    }
    Layout layout{dir.path() / "game1", dir.path() / "game2", dir.path() / "shared"};
    layout.backup_folders = {dir.path() / "game1" / "DEVICE", dir.path() / "game2" / "DEVICE"};
    play_rounds(campaign, dir, layout);
    // Still links: what the shared file holds is what each game reads.
    dir.write_file("shared\\aime.txt", VALID);
    for (const char *game : {"game1", "game2"}) {
        EXPECT_EQ(VALID, dir.read_file(std::string(game) + "\\DEVICE\\aime.txt")) << game << ": the link was replaced";
    }
}

// How another program saves the ID file: in place (emptied, then written),
// in place in chunks, or written beside it, the old one deleted and the new
// one renamed into its place.
enum class Save { in_place, in_chunks, delete_and_rename };

void save_file(Save how, const wchar_t *name, const std::string &content)
{
    auto write = [](HANDLE file, const char *bytes, size_t count) {
        DWORD written = 0;
        WriteFile(file, bytes, DWORD(count), &written, nullptr);
    };
    if (how == Save::delete_and_rename) {
        std::wstring fresh = std::wstring(name) + L".new";
        win32::unique_file file(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        write(file.get(), content.data(), content.size());
        file.reset();
        DeleteFileW(name);
        MoveFileExW(fresh.c_str(), name, MOVEFILE_REPLACE_EXISTING);
        return;
    }
    win32::unique_file file(
        CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0, nullptr));
    if (!file) return;  // Held for a moment by the scan: a save tries again.
    SetEndOfFile(file.get());
    if (how == Save::in_chunks) {
        for (size_t at = 0; at < content.size(); at += 4) {
            write(file.get(), content.data() + at, std::min<size_t>(4, content.size() - at));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        write(file.get(), content.data(), content.size());
    }
}

// Campaign: one host scanning on every poll (the scan key held) while another
// program saves the player's valid file again and again. Every poll that hands
// out an ID hands out the player's; the file is never replaced, and no backup
// appears. Each round plays one way of saving for a second. A file gone for a
// moment is no read error, and a second of saving is one save to the log.
TEST(TwoHostsScanning, WhileAnotherProgramSavesAValidFileAScanNeverReplacesIt)
{
    Campaign campaign("a host scanning while another program saves", 3);
    ScratchDirectory dir;
    dir.write_settings("[aime]\naimeGen=1\nscan=124\n");
    std::filesystem::create_directories(dir.path() / "DEVICE");
    dir.write_file("DEVICE\\aime.txt", VALID);
    FeederBlock feeder;
    CardgateHost host;
    ASSERT_EQ(S_OK, host.init());
    Keyboard keys;
    keys.press(SCAN_KEY);
    const char *save_names[] = {"in place", "in chunks", "delete and rename"};
    std::map<std::string, int> saves, polls, no_card, replaced, saving_lines;
    const std::string being_saved = cardgate_line(LINE_BEING_SAVED, "DEVICE\\aime.txt");
    const std::string gone = cardgate_line(LINE_CANNOT_BE_READ, "DEVICE\\aime.txt", 2ul);
    debug_output().flush();
    debug_output().take_own();

    while (campaign.next_round()) {
        Save how = Save((campaign.rounds() - 1) % 3);
        std::string name = save_names[int(how)];
        std::atomic<bool> saving{true};
        int saved = 0;
        std::thread writer([&] {
            while (saving) {
                save_file(how, L"DEVICE\\aime.txt", VALID);
                saved++;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            HRESULT result = host.poll(0);
            std::optional<CardgateHost::AimeId> id = host.aime_id();
            polls[name]++;
            if (!id) no_card[name]++;
            if (result != S_OK || (id && hex_of_id(*id) != hex_of_file(VALID))) replaced[name]++;
        }
        saving = false;
        writer.join();
        saves[name] += saved;
        debug_output().flush();
        int lines_this_round = 0;
        for (const std::string &line : debug_output().take_own()) {
            EXPECT_NE(gone, line) << name << ": a file gone for a moment logged as a read error";
            if (line == being_saved) lines_this_round++;
        }
        saving_lines[name] += lines_this_round;
        EXPECT_LE(lines_this_round, 2) << name << ": a second of saving is one episode, logged once";
        EXPECT_EQ(0, replaced[name]) << name << ": polls that handed out another ID or failed";
        // The writer's last save may have failed (Wine refuses to replace a
        // file that a scan has open), leaving its new file beside the old name.
        if (dir.exists("DEVICE\\aime.txt")) EXPECT_EQ(VALID, dir.read_file("DEVICE\\aime.txt")) << name;
        for (const std::string &entry : folder_entries(dir.path() / "DEVICE")) {
            EXPECT_TRUE(entry == "aime.txt" || entry == "aime.txt.new") << name << ": " << entry << " appeared";
        }
        if (testing::Test::HasFailure()) break;
    }

    std::ostringstream findings;
    for (const auto &[name, count] : saves) {
        findings << name << ": " << count << " saves, " << polls[name] << " polls, " << no_card[name]
                 << " without a card, " << replaced[name] << " replaced, " << saving_lines[name]
                 << " lines of a save; ";
    }
    campaign.report(findings.str());
}

}  // namespace
