// Campaign: two hosts in one game folder scanning the same ID files at once,
// as one press of the scan key triggers both. Each round starts from a
// missing, malformed or valid Aime file, releases both polls together and
// judges the end: one ID, handed to both and held by the file; a malformed
// file kept exactly once, under the first backup name; a valid one untouched;
// nothing else left in the folder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "campaign.h"
#include "card_scanner.h"
#include "keyboard.h"
#include "scratch_directory.h"

namespace {

constexpr BYTE SCAN_KEY = 124;  // F13, which nothing else here uses.
const char VALID[] = "0123456789abcdef0011\r\n";
const char MALFORMED[] = "01 23 GG\n";

std::string hex_of_file(const std::string &content)
{
    std::string digits;
    for (char c : content) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits;
}

std::set<std::string> folder_entries(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(TwoHostsScanning, BothGetTheOneIdTheFileHoldsAndEveryBackupHoldsWhatWasThere)
{
    Campaign campaign("two hosts scanning", 30);
    ScratchDirectory dir;
    dir.write_settings("[aime]\naimeGen=1\nscan=124\n");
    std::filesystem::create_directories(dir.path() / "DEVICE");
    Keyboard keys;
    ScanStart start;
    CardScanner first(start), second(start);
    std::map<std::string, int> starts;
    int split_ids = 0, lost_backups = 0, strays = 0;

    while (campaign.next_round()) {
        std::mt19937 rng(campaign.round_seed());
        enum { missing, malformed, valid } before = decltype(before)(rng() % 3);
        const char *before_name[] = {"missing", "malformed", "valid"};
        SCOPED_TRACE("round " + std::to_string(campaign.rounds()) + ": " + before_name[before]);
        starts[before_name[before]]++;

        for (const auto &entry : std::filesystem::directory_iterator(dir.path() / "DEVICE")) {
            std::filesystem::remove(entry.path());
        }
        if (before == malformed) dir.write_file("DEVICE\\aime.txt", MALFORMED);
        if (before == valid) dir.write_file("DEVICE\\aime.txt", VALID);

        ASSERT_TRUE(first.arm(std::chrono::seconds(30)));
        ASSERT_TRUE(second.arm(std::chrono::seconds(30)));
        keys.press(SCAN_KEY);
        start.open_gate();
        std::optional<ScanReport> one = first.report(std::chrono::seconds(30));
        std::optional<ScanReport> other = second.report(std::chrono::seconds(30));
        start.close_gate();
        keys.release(SCAN_KEY);
        ASSERT_TRUE(one && other) << "a poll did not return";

        EXPECT_EQ(S_OK, one->result);
        EXPECT_EQ(S_OK, other->result);
        std::string file = hex_of_file(dir.read_file("DEVICE\\aime.txt"));
        if (one->aime != other->aime || one->aime != file) split_ids++;
        EXPECT_EQ(one->aime, other->aime) << "the two hosts were handed different IDs";
        EXPECT_EQ(file, one->aime) << "the ID handed out is not the one the file holds";
        if (before == valid) {
            EXPECT_EQ(VALID, dir.read_file("DEVICE\\aime.txt"));
        }

        std::set<std::string> expected = {"aime.txt"};
        if (before == malformed) expected.insert("aime.txt.bak");
        std::set<std::string> entries = folder_entries(dir.path() / "DEVICE");
        if (entries != expected) strays++;
        EXPECT_EQ(expected, entries);
        if (before == malformed && dir.read_file("DEVICE\\aime.txt.bak") != MALFORMED) lost_backups++;
        if (before == malformed) {
            EXPECT_EQ(MALFORMED, dir.read_file("DEVICE\\aime.txt.bak"));
        }
        if (HasFailure()) break;
    }

    std::ostringstream findings;
    findings << "starts";
    for (const auto &[name, count] : starts) findings << " " << name << " " << count;
    findings << "; rounds with two IDs or an ID not in the file " << split_ids << ", backups not holding the old file "
             << lost_backups << ", folders with other names " << strays;
    campaign.report(findings.str());
}

}  // namespace
