// ID files in states a scan cannot change: a folder that does not exist, a
// malformed or empty file that another program holds, a read-only folder, a
// full disk. Each gives the same result and lines on every poll while the
// scan key is held, and the watch for a file being saved runs on the first
// poll only, again once the file or its folder changes or a second has gone:
// counted by the watch's sleeps, never timed. And a large file rewritten
// within one tick of a file system with coarse times is never served stale.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardgate_fixture.h"
#include "held_file.h"
#include "iat_patch.h"
#include "id_texts.h"
#include "sample_cards.h"
#include "small_disk.h"

namespace {

std::atomic<int> sleeps{0};

void WINAPI counting_sleep(DWORD ms)
{
    sleeps++;
    Sleep(ms);
}

const char MALFORMED[] = "01 23 GG\n";

class IdFileStates : public CardgateTest {
protected:
    struct Scan {
        HRESULT result;
        bool card;
        int sleeps;
        std::vector<std::string> lines;
    };

    // A scan triggered through the block, with the sleeps it took.
    Scan scan()
    {
        ImportPatch counted(cardgate.library.module(), "KERNEL32.dll", "Sleep",
                            reinterpret_cast<void *>(&counting_sleep));
        sleeps = 0;
        HRESULT result = requested_scan();
        return {result, cardgate.aime_id().has_value(), sleeps.load(), log_lines()};
    }

    // The first scan watches and fails; the next ones fail alike unwatched.
    Scan judged_on_first_scan(HRESULT expected)
    {
        Scan first = scan();
        EXPECT_EQ(expected, first.result);
        EXPECT_FALSE(first.card);
        EXPECT_GT(first.sleeps, 0) << "the first scan did not watch";
        for (int again = 0; again < 4; again++) {
            Scan next = scan();
            EXPECT_EQ(first.result, next.result) << "scan " << again + 2;
            EXPECT_FALSE(next.card);
            EXPECT_EQ(0, next.sleeps) << "scan " << again + 2 << " watched a state already judged";
            EXPECT_EQ(first.lines, next.lines) << "scan " << again + 2;
        }
        return first;
    }
};

TEST_F(IdFileStates, AMissingFolderIsFoundBeforeAnyWatch)
{
    init("[aime]\naimePath=missing\\aime.txt\n");
    for (int round = 0; round < 3; round++) {
        Scan s = scan();
        EXPECT_EQ(E_FAIL, s.result);
        EXPECT_EQ(0, s.sleeps);
        EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_OPEN_FAILED, "missing\\aime.txt", 2)}, s.lines);
    }
}

// A held file: judged once; watched again when its folder changes or a
// second has gone; and once the holder lets go, the next scan stores an ID.
TEST_F(IdFileStates, AHeldFileIsWatchedOnceThenAgainOnAChangeOrAfterASecond)
{
    struct Case {
        const char *content;
        std::vector<std::string> lines;
    } cases[] = {
        {MALFORMED,
         {cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 2, 0),
          cardgate_line(LINE_CANNOT_MOVE_ASIDE, "DEVICE\\aime.txt", "DEVICE\\aime.txt", ".bak", 32ul)}},
        {"",
         {cardgate_line(LINE_MALFORMED, "DEVICE\\aime.txt", 0, -1),
          cardgate_line(LINE_CANNOT_REMOVE_EMPTY, "DEVICE\\aime.txt", 32ul)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        ScratchDirectory dir;
        CreateDirectoryW(L"DEVICE", nullptr);
        ASSERT_EQ(S_OK, cardgate.init());
        dir.write_file("DEVICE\\aime.txt", c.content);
        log_lines();
        {
            HeldFile held(L"DEVICE\\aime.txt", FILE_SHARE_READ);
            EXPECT_EQ(c.lines, judged_on_first_scan(E_FAIL).lines);

            dir.write_file("DEVICE\\other.txt", "a change in the folder\n");
            EXPECT_GT(scan().sleeps, 0) << "a change in the folder was not watched";
            EXPECT_EQ(0, scan().sleeps);
            Sleep(1100);
            EXPECT_GT(scan().sleeps, 0) << "no watch after the back-off";
        }
        Scan freed = scan();
        EXPECT_EQ(S_OK, freed.result);
        ASSERT_TRUE(freed.card);
        EXPECT_EQ(hex_of_id(*cardgate.aime_id()), hex_of_file(dir.read_file("DEVICE\\aime.txt")));
        EXPECT_EQ(*c.content != '\0', dir.exists("DEVICE\\aime.txt.bak"))
            << "a malformed file is kept, an empty one not";
    }
}

TEST_F(IdFileStates, AReadOnlyFolderIsJudgedOnce)
{
    std::optional<std::filesystem::path> folder = mounted_small_disk("KESTROVA_READ_ONLY_DISK");
    if (!folder) GTEST_SKIP() << "no read-only file system mounted here (KESTROVA_READ_ONLY_DISK)";
    std::string path = (*folder / "aime.txt").string();
    init("[aime]\naimePath=" + path + "\n");
    EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_OPEN_FAILED, path.c_str(), 13)},
              judged_on_first_scan(E_FAIL).lines);
}

TEST_F(IdFileStates, AFullDiskUnderAMalformedFileIsJudgedOnce)
{
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system mounted here (KESTROVA_SMALL_DISK)";
    disk.empty();
    std::filesystem::path folder = disk.root() / "DEVICE";
    std::filesystem::create_directories(folder);
    std::string path = (folder / "aime.txt").string();
    ASSERT_TRUE(SmallDisk::write(folder / "aime.txt", MALFORMED));
    init("[aime]\naimePath=" + path + "\n");
    disk.fill(false);
    EXPECT_EQ((std::vector<std::string>{cardgate_line(LINE_MALFORMED, path.c_str(), 2, 0),
                                        cardgate_line(LINE_WRITE_FAILED, path.c_str(), 28)}),
              judged_on_first_scan(E_FAIL).lines);
    disk.empty();
}

// Where file times keep whole seconds, a rewrite of the same size within the
// second keeps every time: the cache must not serve the ID it held before.
TEST_F(IdFileStates, ALargeFileRewrittenWithinOneTickOfCoarseTimesIsNeverServedStale)
{
    std::optional<std::filesystem::path> folder = mounted_small_disk("KESTROVA_COARSE_DISK");
    if (!folder) GTEST_SKIP() << "no file system with coarse times mounted here (KESTROVA_COARSE_DISK)";
    std::filesystem::path file = *folder / "aime.txt";
    init("[aime]\naimeGen=0\naimePath=" + file.string() + "\n");

    int stale = 0, same_tick = 0;
    int64_t last_written = -1;
    for (int round = 0; round < 100; round++) {
        char id[21];
        std::snprintf(id, sizeof id, "%020d", 1000003 * round);
        std::string content = std::string(id) + "\n" + std::string(5000, ' ');
        ASSERT_TRUE(SmallDisk::write(file, content));
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
        int64_t written = int64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
        if (round == 0 && written % 10000000 != 0) GTEST_SKIP() << "the file system keeps times finer than a second";
        if (written == last_written) same_tick++;
        last_written = written;

        ASSERT_EQ(S_OK, requested_scan());
        std::optional<CardgateHost::AimeId> read = cardgate.aime_id();
        ASSERT_TRUE(read.has_value());
        if (hex_of_id(*read) != id) stale++;
    }
    EXPECT_EQ(0, stale) << "of 100 rewrites, " << same_tick << " within the tick of the one before";
    EXPECT_GT(same_tick, 0) << "no rewrite fell within one tick: nothing was shown";
    std::filesystem::remove(file);
}

}  // namespace
