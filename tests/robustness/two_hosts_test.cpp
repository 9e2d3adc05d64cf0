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

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "campaign.h"
#include "card_scanner.h"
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
};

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

        std::set<std::string> expected = {"aime.txt"};
        if (before == malformed) expected.insert("aime.txt.bak");
        std::set<std::string> entries = folder_entries(layout.device);
        if (entries != expected) strays++;
        EXPECT_EQ(expected, entries);
        if (before == malformed) {
            std::string kept = dir.read_file(relative.string() + ".bak");
            if (kept != MALFORMED) lost_backups++;
            EXPECT_EQ(MALFORMED, kept);
        }
        if (testing::Test::HasFailure()) break;
    }

    std::ostringstream findings;
    findings << "starts";
    for (const auto &[name, count] : starts) findings << " " << name << " " << count;
    findings << "; rounds with two IDs or an ID not in the file " << split_ids << ", backups not holding the old file "
             << lost_backups << ", folders with other names " << strays << "; " << polls << " polls, "
             << waits << " scans again after no card, longest poll " << longest_us << " us";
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

}  // namespace
