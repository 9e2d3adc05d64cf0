// cardgate's card poll and fetches, judged through the built DLL with the real
// block, real keys, real ID files and the real debugger output.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "block_access.h"
#include "cardgate_fixture.h"
#include "id_texts.h"
#include "performance_clock.h"
#include "sample_cards.h"

namespace {

using AimeId = CardgateHost::AimeId;

// The bytes that a file of hex digit pairs holds, as a test reads them.
std::vector<uint8_t> hex_bytes(const std::string &text)
{
    std::vector<uint8_t> bytes;
    // The text is taken two characters at a time until a pair does not start with a hex digit, so
    // "0123\r\n" gives 0x01 and 0x23 and stops at the CR. The test on i + 1 ends the loop on an
    // empty text and ignores a last character that has no partner.
    for (size_t i = 0; i + 1 < text.size() && std::isxdigit(text[i]); i += 2) {
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void hold_card(FeederBlock &feeder, uint8_t kind, const uint8_t (&id)[SHARED_BLOCK_CARD_ID_BYTES])
{
    put_card(feeder.block(), kind, id);
}

TEST_F(CardgateTest, ReportsVersionAndInitWritesTheSettingsLine)
{
    EXPECT_EQ(AIME_IO_API_VERSION, cardgate.get_api_version());
    EXPECT_EQ(S_OK, cardgate.init());
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(1u, lines.size());
    // No settings file: the profile call leaves ERROR_FILE_NOT_FOUND.
    EXPECT_EQ("NFC: felicaPath GetLastError 2\n", lines[0]);
}

TEST_F(CardgateTest, InitClearsTheBlockAndNothingIsReadyBeforeAPoll)
{
    // Every byte starts as non-zero, so a zero found afterwards can only have been put there by
    // init, not left over from a fresh block.
    feeder.fill(0x01);
    init();
    for (int offset = 0; offset < SHARED_BLOCK_SIZE; offset++) {
        ASSERT_EQ(0, feeder.bytes()[offset]) << "offset " << offset;
    }
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
}

TEST_F(CardgateTest, ReportsTheCardTheFeederHoldsOnEveryPoll)
{
    init();
    const uint8_t id[SHARED_BLOCK_CARD_ID_BYTES] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x5A, 0xA5};

    hold_card(feeder, CARD_KIND_AIME, id);
    for (int poll = 0; poll < 3; poll++) {
        ASSERT_EQ(S_OK, cardgate.poll(0));
        EXPECT_EQ((AimeId{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x5A, 0xA5}), cardgate.aime_id());
        EXPECT_EQ(std::nullopt, cardgate.felica_id());
    }

    hold_card(feeder, CARD_KIND_FELICA, id);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(0x1032547698BADCFEull, cardgate.felica_id()) << "byte 0 is the most significant";
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
    store_block_byte(feeder.block().card_id[8], 0xFF);
    store_block_byte(feeder.block().card_id[9], 0xFF);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(0x1032547698BADCFEull, cardgate.felica_id()) << "bytes 8 and 9 play no part";

    take_card_away(feeder.block());
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
}

// A feeder that breaks the writer order: it rewrites the ID byte by byte
// while the card stays present, a new card every millisecond, as fast as a
// copy and at 100 ns a byte. Every poll hands out one whole card or none,
// almost never a mix; and a card that stays put is ready on the first poll,
// every poll. A writer that the system parks in the middle of a rewrite
// shows a mix for as long as it is parked, which no reader can tell from a
// card: on a busy machine that happens a few times in 30,000 polls, so the
// two fast speeds are held to at most one mix in 10,000 polls (two looks
// that do not wait for each other let through 5 in 10,000 at copy speed and
// 1,800 at 100 ns a byte), and 1 us a byte is printed, not judged.
TEST_F(CardgateTest, AFeederRewritingTheIdWhileTheCardStaysAlmostNeverGivesATornId)
{
    init();
    const uint8_t cards[2][SHARED_BLOCK_CARD_ID_BYTES] = {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x11},
                                                          {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0xFF, 0xEE}};
    for (long long ns_a_byte : {0LL, 100LL, 1000LL}) {
        SCOPED_TRACE(std::to_string(ns_a_byte) + " ns a byte");
        hold_card(feeder, CARD_KIND_AIME, cards[0]);
        std::atomic<bool> feeding{true};
        std::thread feeder_thread([&] {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
            for (int next = 1; feeding; next ^= 1) {
                for (size_t i = 0; i < SHARED_BLOCK_CARD_ID_BYTES; i++) {
                    store_block_byte(feeder.block().card_id[i], cards[next][i]);
                    if (ns_a_byte > 0) performance_clock::spin_for_ns(ns_a_byte);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        int polls = 0, torn = 0, none = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        while (std::chrono::steady_clock::now() < end) {
            ASSERT_EQ(S_OK, cardgate.poll(0));
            std::optional<AimeId> id = cardgate.aime_id();
            polls++;
            if (!id) {
                none++;
            } else if (std::memcmp(id->data(), cards[0], id->size()) != 0 &&
                       std::memcmp(id->data(), cards[1], id->size()) != 0) {
                torn++;
            }
        }
        feeding = false;
        feeder_thread.join();
        std::printf("%lld ns a byte: %d polls, %d torn, %d without a card\n", ns_a_byte, polls, torn, none);
        if (ns_a_byte <= 100) EXPECT_LE(torn * 10000LL, polls) << torn << " torn IDs in " << polls << " polls";
    }
    hold_card(feeder, CARD_KIND_AIME, cards[1]);
    for (int poll = 0; poll < 100; poll++) {
        ASSERT_EQ(S_OK, cardgate.poll(0));
        ASSERT_TRUE(cardgate.aime_id().has_value()) << "a card that stays put was not ready on poll " << poll;
    }
}

TEST_F(CardgateTest, ACardOfAnotherKindReportsNothingAndHoldsOffTheScan)
{
    init();
    scratch.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
    const uint8_t id[SHARED_BLOCK_CARD_ID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Kind 2 belongs to neither fetch. A readable Aime file, a pending request and the held Enter
    // key are all set up as well, so a scan that was not held off would show up as an Aime ID.
    hold_card(feeder, 2, id);
    store_block_byte(feeder.block().card_scan_request, 1);
    keys.press(VK_RETURN);

    EXPECT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
    EXPECT_EQ(1, load_block_byte(feeder.block().card_scan_request)) << "the request waits while a card is present";
}

TEST_F(CardgateTest, AScanRequestWaitsForTheCardToGoAndIsTakenOnce)
{
    init("[aime]\naimeGen=0\n");
    scratch.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
    const uint8_t id[SHARED_BLOCK_CARD_ID_BYTES] = {0x99};
    hold_card(feeder, CARD_KIND_AIME, id);
    store_block_byte(feeder.block().card_scan_request, 1);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(1, load_block_byte(feeder.block().card_scan_request));

    take_card_away(feeder.block());
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(0, load_block_byte(feeder.block().card_scan_request));
    EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id());

    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id()) << "one request, one triggered poll";
}

TEST_F(CardgateTest, ARequestWithNoFilesAndNoGenerationIsConsumedWithNothingReady)
{
    init("[aime]\naimeGen=0\nfelicaGen=0\n");
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ(0, load_block_byte(feeder.block().card_scan_request));
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
    EXPECT_EQ(std::nullopt, cardgate.felica_id());
    EXPECT_TRUE(log_lines().empty()) << "a missing file is no error";
}

TEST_F(CardgateTest, OtherUnitsTouchNothingAndHaveNoCard)
{
    init();
    const uint8_t id[SHARED_BLOCK_CARD_ID_BYTES] = {0x42};
    hold_card(feeder, CARD_KIND_AIME, id);
    store_block_byte(feeder.block().card_scan_request, 1);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    take_card_away(feeder.block());

    EXPECT_EQ(S_OK, cardgate.poll(1));
    EXPECT_EQ(1, load_block_byte(feeder.block().card_scan_request)) << "a poll for unit 1 reads nothing";
    EXPECT_TRUE(cardgate.aime_id().has_value()) << "the flags of unit 0's poll stay";

    uint8_t luid[AIME_ID_BYTES] = {};
    uint64_t idm = 7;
    EXPECT_EQ(S_FALSE, cardgate.get_aime_id(1, luid, sizeof luid));
    EXPECT_EQ(S_FALSE, cardgate.get_felica_id(1, &idm));
    EXPECT_EQ(7u, idm);
}

TEST_F(CardgateTest, TheScanKeyTriggersWhileHeldDown)
{
    init("[aime]\naimeGen=0\n");
    scratch.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
    keys.press(VK_RETURN);
    // The key is not used up by a scan as a request is: each poll that finds it down reads the
    // file again.
    for (int poll = 0; poll < 3; poll++) {
        ASSERT_EQ(S_OK, cardgate.poll(0));
        EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id()) << "poll " << poll;
    }
    keys.release(VK_RETURN);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id()) << "a press since the last query alone does not scan";
    // The tap is over before the poll, so the key is up again when the DLL looks. This must count
    // the same as no press at all.
    keys.tap(VK_RETURN);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(std::nullopt, cardgate.aime_id()) << "only a key down now scans";
}

TEST_F(CardgateTest, SettingsChooseThePathsTheSwitchesAndTheScanKey)
{
    scratch.write_file("cards\\mine.txt", SAMPLE_FELICA_IDM_FILE);
    // 288 is 256 + 32 and VK_SPACE is 32, so the key is found by the low eight bits of the
    // setting. The Aime path names a file that is never created, which with aimeGen=0 lets the
    // scan go on to the FeliCa file.
    init("[aime]\naimePath=cards\\none.txt\nfelicaPath=cards\\mine.txt\naimeGen=0\nfelicaGen=5\nscan=288\n");
    keys.press(VK_SPACE);
    ASSERT_EQ(S_OK, cardgate.poll(0));
    EXPECT_EQ(SAMPLE_FELICA_IDM, cardgate.felica_id()) << "scan=288 is the space key; aimeGen=0 reads the FeliCa file";
    keys.release(VK_SPACE);

    scratch.write_file("cards\\mine.txt", "garbage");
    EXPECT_EQ(S_OK, requested_scan());
    ASSERT_TRUE(cardgate.felica_id().has_value()) << "felicaGen=5 counts as on";
    EXPECT_TRUE(scratch.exists("cards\\mine.txt.bak"));
}

// Every combination of what a triggered scan finds, with what the host gets.
TEST_F(CardgateTest, ATriggeredScanFollowsTheOutcomeTable)
{
    enum class File { valid, missing, malformed, unwritable };
    enum class Ready { aime_from_file, aime_generated, felica_from_file, felica_generated, nothing };
    struct Case {
        const char *name;
        File aime;
        bool aime_gen;
        File felica;
        bool felica_gen;
        Ready ready;
        HRESULT result;
    } cases[] = {
        {"a valid Aime file wins", File::valid, true, File::valid, true, Ready::aime_from_file, S_OK},
        {"a valid Aime file is read without aimeGen", File::valid, false, File::valid, true, Ready::aime_from_file,
         S_OK},
        {"no Aime file: one is generated", File::missing, true, File::valid, true, Ready::aime_generated, S_OK},
        {"a malformed Aime file is replaced", File::malformed, true, File::valid, false, Ready::aime_generated, S_OK},
        {"an unwritable Aime file fails the scan", File::unwritable, true, File::valid, true, Ready::nothing, E_FAIL},
        {"without aimeGen the FeliCa file is read", File::missing, false, File::valid, false, Ready::felica_from_file,
         S_OK},
        {"a malformed Aime file without aimeGen falls to FeliCa", File::malformed, false, File::valid, true,
         Ready::felica_from_file, S_OK},
        {"no FeliCa file: one is generated", File::missing, false, File::missing, true, Ready::felica_generated, S_OK},
        {"a malformed FeliCa file is replaced", File::malformed, false, File::malformed, true, Ready::felica_generated,
         S_OK},
        {"an unwritable FeliCa file fails the scan", File::missing, false, File::unwritable, true, Ready::nothing,
         E_FAIL},
        {"no files and no generation: nothing", File::missing, false, File::missing, false, Ready::nothing, S_OK},
        {"malformed files and no generation: nothing", File::malformed, false, File::malformed, false, Ready::nothing,
         S_OK},
    };
    auto place = [](ScratchDirectory &dir, File state, const char *name, const char *valid) {
        std::string path = std::string(state == File::unwritable ? "absent\\" : "DEVICE\\") + name;
        if (state == File::valid) dir.write_file(path, valid);
        if (state == File::malformed) dir.write_file(path, "01 23 GG\n");
        return path;
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        CreateDirectoryW(L"DEVICE", nullptr);
        std::string aime_path = place(dir, c.aime, "aime.txt", SAMPLE_AIME_ID_FILE);
        std::string felica_path = place(dir, c.felica, "felica.txt", SAMPLE_FELICA_IDM_FILE);
        std::string felica_before = dir.read_file(felica_path);
        dir.write_settings("[aime]\naimePath=" + aime_path + "\nfelicaPath=" + felica_path + "\naimeGen=" +
                           (c.aime_gen ? "1" : "0") + "\nfelicaGen=" + (c.felica_gen ? "1" : "0") + "\n");
        cardgate.init();

        EXPECT_EQ(c.result, requested_scan());
        std::optional<AimeId> aime = cardgate.aime_id();
        std::optional<uint64_t> felica = cardgate.felica_id();
        switch (c.ready) {
        case Ready::aime_from_file:
            EXPECT_EQ(SAMPLE_AIME_ID, aime);
            break;
        case Ready::aime_generated:
            ASSERT_TRUE(aime.has_value());
            EXPECT_EQ(hex_bytes(dir.read_file(aime_path)), std::vector<uint8_t>(aime->begin(), aime->end()));
            EXPECT_EQ(20u + 2u, dir.read_file(aime_path).size()) << "20 digits and CR LF";
            break;
        case Ready::felica_from_file:
            EXPECT_EQ(SAMPLE_FELICA_IDM, felica);
            break;
        case Ready::felica_generated:
            ASSERT_TRUE(felica.has_value());
            {
                std::vector<uint8_t> idm = hex_bytes(dir.read_file(felica_path));
                ASSERT_EQ(8u, idm.size());
                uint64_t value = 0;
                for (uint8_t byte : idm)
                    value = value << 8 | byte;
                EXPECT_EQ(value, *felica);
            }
            EXPECT_EQ(16u + 2u, dir.read_file(felica_path).size()) << "16 digits and CR LF";
            break;
        case Ready::nothing:
            break;
        }
        if (c.ready != Ready::aime_from_file && c.ready != Ready::aime_generated) {
            EXPECT_EQ(std::nullopt, aime);
        }
        if (c.ready != Ready::felica_from_file && c.ready != Ready::felica_generated) {
            EXPECT_EQ(std::nullopt, felica);
        }
        if (c.ready != Ready::felica_generated) {
            EXPECT_EQ(felica_before, dir.read_file(felica_path));
        }
        log_lines();
    }
}

TEST_F(CardgateTest, AGeneratorThatCannotWriteFailsEveryTriggerAndSaysWhy)
{
    init("[aime]\naimePath=absent\\aime.txt\n");
    // The second round shows that a failure is not remembered: the trigger is tried again in full,
    // with the same result and the same single line.
    for (int poll = 0; poll < 2; poll++) {
        EXPECT_EQ(E_FAIL, requested_scan());
        EXPECT_EQ(std::nullopt, cardgate.aime_id());
        EXPECT_EQ(std::vector<std::string>{cardgate_line(LINE_OPEN_FAILED, "absent\\aime.txt", 2)}, log_lines());
    }
    EXPECT_FALSE(scratch.exists("absent"));
}

// No fixture: the dying child must not open a second debug-output listener.
TEST(CardgateFetches, CheckTheirArguments)
{
    // In this style each child process starts the test program afresh and runs this test up to its
    // own statement, so it loads its own CardgateHost instead of depending on the parent's
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CardgateHost cardgate;
    uint8_t luid[AIME_ID_BYTES];
    // A failed assert ends in abort, which exits with code 3 in the Microsoft runtime. The size is
    // right here so that only the null pointer can fail. Neither init nor a poll comes first: the
    // arguments are checked even when no card was ever looked for.
    EXPECT_EXIT(cardgate.get_aime_id(0, nullptr, 10), ::testing::ExitedWithCode(3),
                "Assertion failed: luid != NULL, file cardgate/aime_io.cpp, line \\d+");
    // The pointer is good and the size is one byte short, so this reaches the second check. The
    // buffer can stay uninitialised because the assertion ends the child first.
    EXPECT_EXIT(cardgate.get_aime_id(0, luid, 9), ::testing::ExitedWithCode(3),
                "Assertion failed: luid_size == sizeof\\(aime_io_aime_id\\), file cardgate/aime_io.cpp, line \\d+");
    EXPECT_EXIT(cardgate.get_felica_id(0, nullptr), ::testing::ExitedWithCode(3),
                "Assertion failed: IDm != NULL, file cardgate/aime_io.cpp, line \\d+");
}

}  // namespace
