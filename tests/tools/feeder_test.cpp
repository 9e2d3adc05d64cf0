// kestrova-feeder run as a user runs it, against the real named block, which
// this test holds open and plays the plug-ins' part on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "block_access.h"
#include "child_process.h"
#include "feeder_block.h"
#include "text.h"
#include "win32_handles.h"

namespace {

const std::wstring FEEDER = this_tree(L"kestrova-feeder.exe");

// Copies the block into a vector, which can be kept as a snapshot and compared as a whole.
std::vector<uint8_t> block_bytes(const FeederBlock &block)
{
    std::array<uint8_t, SHARED_BLOCK_SIZE> bytes = block.bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct BadCommand {
    std::vector<std::string> words;
    std::string message;  // part of the one-line message
};

TEST(FeederTest, BadCommandLinesAreNamedAndWriteNothing)
{
    const BadCommand cases[] = {
        {{}, "no subcommand given"},
        {{"press"}, "unknown subcommand \"press\""},
        {{"test"}, "test: missing on or off"},
        {{"test", "yes"}, "test: expected on or off, got \"yes\""},
        {{"service", "on", "now"}, "service: unexpected \"now\""},
        {{"coin", "0"}, "coin: the coin count must be a whole number from 1 to 1000, got \"0\""},
        {{"coin", "1001"}, "from 1 to 1000, got \"1001\""},
        {{"coin", "2x"}, "got \"2x\""},
        {{"coin", "--timeout"}, "coin: --timeout needs a value"},
        {{"coin", "--timeout", "0"}, "the timeout in seconds must be a whole number from 1 to 600"},
        {{"coin", "--fast"}, "coin: unknown option \"--fast\""},
        {{"coin", "--timeout", "1", "--timeout", "2"}, "coin: --timeout is given twice; give it once"},
        {{"watch", "--seconds", "1", "--seconds", "2"}, "watch: --seconds is given twice; give it once"},
        {{"ir"}, "ir: missing the beam mask"},
        {{"ir", "0x40"}, "ir: the beam mask must be a whole number from 0 to 63, got \"0x40\""},
        {{"ir", "-1"}, "got \"-1\""},
        {{"slide"}, "slide: missing CELL=PRESSURE or off"},
        {{"slide", "5"}, "slide: expected CELL=PRESSURE or FIRST-LAST=PRESSURE, got \"5\""},
        {{"slide", "32=1"}, "slide: the cell must be a whole number from 0 to 31, got \"32\""},
        {{"slide", "3=256"}, "slide: the pressure must be a whole number from 0 to 255, got \"256\""},
        {{"slide", "3=200", "9=x"}, "the pressure must be a whole number from 0 to 255, got \"x\""},
        {{"slide", "7-3=1"}, "the last cell of a run must be a whole number from 7 to 31, got \"3\""},
        {{"slide", "off", "3=1"}, "slide: unexpected \"3=1\""},
        {{"sweep", "fast"}, "sweep: unexpected \"fast\""},
        {{"card"}, "card: missing the card kind"},
        {{"card", "mifare", "00"}, "card: expected aime, felica or off, got \"mifare\""},
        {{"card", "aime"}, "card: missing the Aime ID (20 hex digits)"},
        {{"card", "aime", "0123456789ABCDEF001"}, "card: the Aime ID must be 20 hex digits, got 19"},
        {{"card", "aime", "0123456789ABCDEF001122"}, "the Aime ID must be 20 hex digits, got 22"},
        {{"card", "aime", "0123456789ABCDEFG011"},
         "the Aime ID has a character that is no hex digit, 'G' at position 17"},
        {{"card", "felica", "0123456789ABCDEF00"}, "card: the FeliCa IDm must be 16 hex digits, got 18"},
        {{"card", "felica", "01 23"}, "' ' at position 3"},
        {{"card", "off", "now"}, "card: unexpected \"now\""},
        {{"scan", "twice"}, "scan: unexpected \"twice\""},
        {{"watch", "--seconds", "0"}, "watch: the number of seconds must be a whole number from 1 to 86400"},
        {{"leds", "all"}, "leds: unexpected \"all\""},
    };
    FeederBlock block;
    block.fill(0xA5);
    const std::vector<uint8_t> before = block_bytes(block);
    for (const BadCommand &bad : cases) {
        SCOPED_TRACE("kestrova-feeder " + joined(bad.words, " "));
        ProgramRun run = run_program(FEEDER, bad.words);
        EXPECT_EQ(2, run.exit_code);
        std::vector<std::string> lines = lines_of(run.errors);
        ASSERT_EQ(1u, lines.size()) << run.errors;
        EXPECT_EQ(0u, lines[0].rfind("kestrova-feeder: ", 0)) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find(bad.message)) << lines[0];
        EXPECT_EQ("", run.output);
        EXPECT_EQ(before, block_bytes(block));
    }
}

// A command that sets a state and returns, paired with the change expected of it, written out by
// hand so that it does not depend on the feeder's own code.
struct LevelCommand {
    std::vector<std::string> words;
    std::function<void(shared_block &)> change;  // what it does to the block
};

TEST(FeederTest, LevelCommandsWriteExactlyTheirBytes)
{
    // The beam mask has one bit for each beam, lowest first: 0x21 is binary 100001 and blocks
    // beams 0 and 5, while 6 is binary 110 and blocks beams 1 and 2. A plain "card off" clears
    // only the presence byte and leaves the kind and the ID as they were.
    const LevelCommand cases[] = {
        {{"test", "on"}, [](shared_block &b) { b.test_pressed = 1; }},
        {{"test", "off"}, [](shared_block &b) { b.test_pressed = 0; }},
        {{"service", "on"}, [](shared_block &b) { b.service_pressed = 1; }},
        {{"service", "off"}, [](shared_block &b) { b.service_pressed = 0; }},
        {{"ir", "0x21"}, [](shared_block &b) { std::memcpy(b.ir_blocked, "\1\0\0\0\0\1", 6); }},
        {{"ir", "6"}, [](shared_block &b) { std::memcpy(b.ir_blocked, "\0\1\1\0\0\0", 6); }},
        {{"ir", "off"}, [](shared_block &b) { std::memset(b.ir_blocked, 0, 6); }},
        {{"slide", "0=9", "30-31=255"},
         [](shared_block &b) { b.slider_pressure[0] = 9, b.slider_pressure[30] = b.slider_pressure[31] = 255; }},
        {{"slide", "off"}, [](shared_block &b) { std::memset(b.slider_pressure, 0, 32); }},
        {{"card", "aime", "00112233445566778899"},
         [](shared_block &b) {
             b.card_present = 1, b.card_kind = CARD_KIND_AIME;
             // Twenty hex digits are ten bytes, which fill the whole ID field.
             std::memcpy(b.card_id, "\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99", 10);
         }},
        {{"card", "felica", "0123456789abcdef"},
         [](shared_block &b) {
             b.card_present = 1, b.card_kind = CARD_KIND_FELICA;
             // A FeliCa IDm has only eight bytes. The last two must be written as zero, or the
             // remains of an earlier, longer ID would stay behind it.
             std::memcpy(b.card_id, "\x01\x23\x45\x67\x89\xAB\xCD\xEF\x00\x00", 10);
         }},
        {{"card", "off"}, [](shared_block &b) { b.card_present = 0; }},
        {{"reset"},
         [](shared_block &b) {
             // A reset clears everything but the LED bytes, so they are saved before the whole
             // struct is zeroed and then put back.
             uint8_t leds[SHARED_BLOCK_LED_BYTES];
             std::memcpy(leds, b.slider_leds, sizeof leds);
             std::memset(&b, 0, sizeof b);
             std::memcpy(b.slider_leds, leds, sizeof leds);
         }},
    };
    FeederBlock block;
    for (const LevelCommand &command : cases) {
        SCOPED_TRACE("kestrova-feeder " + joined(command.words, " "));
        // Filled again for each case, so that no case depends on the one before. 0x07 is neither 0
        // nor 1, so switching a button off shows as clearly as switching it on.
        block.fill(0x07);
        shared_block expected;
        // The expected block is a copy of the real one with only the command's own change applied.
        std::memcpy(&expected, block.bytes().data(), sizeof expected);
        command.change(expected);

        ProgramRun run = run_program(FEEDER, command.words);
        EXPECT_EQ(0, run.exit_code) << run.errors;
        EXPECT_EQ("", run.errors);
        // Compares the whole struct, so a byte written outside the command's own fields fails as
        // well as a wrong value.
        EXPECT_EQ(0, std::memcmp(&expected, block.bytes().data(), sizeof expected));
    }
}

// Plays deckgate's part: takes each coin a while after it was set, so coins
// sent without waiting would merge and be counted once.
TEST(FeederTest, CoinsAreSentOneAtATimeEachWaitedForUntilTaken)
{
    FeederBlock block;
    block.fill(0);
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread deckgate([&] {
        // This byte is shared with the feeder's process: the feeder sets it for a coin, and
        // clearing it says that the coin was taken.
        uint8_t &pending = block.block().coin_pending;
        while (!done) {
            if (load_block_byte(pending) != 0) {
                // The coin stays pending for a while, which gives a feeder that does not wait the
                // time to set the next one on top of it.
                Sleep(30);
                store_block_byte(pending, 0);
                ++taken;
            }
            Sleep(1);
        }
    });
    ProgramRun run = run_program(FEEDER, {"coin", "3"});
    // The feeder may see the last coin cleared and end before the thread has counted it. The
    // thread still finishes its round before it looks at this flag, so the count is final after
    // the join.
    done = true;
    deckgate.join();

    EXPECT_EQ(0, run.exit_code) << run.errors;
    EXPECT_EQ(3, taken.load());
    // One line for each coin, in order, shows that progress is reported coin by coin.
    EXPECT_EQ((std::vector<std::string>{"coin 1 of 3 taken", "coin 2 of 3 taken", "coin 3 of 3 taken"}),
              lines_of(run.output));
}

TEST(FeederTest, AnEventNothingTakesTimesOutAndIsWithdrawn)
{
    struct Case {
        std::vector<std::string> words;
        // A pointer to the member that the command sets, so that one loop can check either event's
        // byte.
        uint8_t shared_block::*one_shot;
        std::string message;
    } const cases[] = {
        {{"coin", "2", "--timeout", "1"}, &shared_block::coin_pending, "coin 1 of 2 was not taken within 1 s"},
        {{"scan", "--timeout", "1"}, &shared_block::card_scan_request, "the scan request was not taken within 1 s"},
    };
    FeederBlock block;
    for (const Case &c : cases) {
        SCOPED_TRACE("kestrova-feeder " + joined(c.words, " "));
        // Nothing in this test takes events, so whatever the feeder sets stays pending until it
        // gives up after the one second asked for.
        block.fill(0);
        ProgramRun run = run_program(FEEDER, c.words);
        // The command line was valid and the work failed, hence 1 and not the 2 of a refused
        // command line.
        EXPECT_EQ(1, run.exit_code);
        std::vector<std::string> lines = lines_of(run.errors);
        // For "coin 2" this also shows that the feeder stops at the first coin not taken: a second
        // failure would add a line.
        ASSERT_EQ(1u, lines.size()) << run.errors;
        EXPECT_NE(std::string::npos, lines[0].find(c.message)) << lines[0];
        EXPECT_NE(std::string::npos, lines[0].find("withdrawn")) << lines[0];
        // An event left behind could be taken later, after its command had already reported
        // failure.
        EXPECT_EQ(0, load_block_byte(block.block().*c.one_shot));
    }
}

// Another program has taken the block's name for an event: the feeder says so
// and what to do, instead of an error code.
TEST(FeederTest, ABlockNameTakenByAnotherKindOfObjectIsNamed)
{
    // No block is opened in this test, as the event needs the name for itself. If a block of that
    // name existed, creating the event would fail and the assertion would say so.
    win32::unique_handle squatter(CreateEventA(nullptr, TRUE, FALSE, SHARED_BLOCK_NAME));
    ASSERT_TRUE(squatter) << "the block exists already (held by a program still running?); GetLastError="
                          << GetLastError();
    ProgramRun run = run_program(FEEDER, {"show"});
    EXPECT_EQ(1, run.exit_code);
    EXPECT_EQ("kestrova-feeder: cannot open the block " SHARED_BLOCK_NAME
              ": another program holds that name for an object that is no shared memory, so neither the feeder "
              "nor the plug-ins can use it; end that program and try again\n",
              run.errors);
    // The refusal goes to the error stream alone; no half-decoded block is printed before it.
    EXPECT_EQ("", run.output);
}

TEST(FeederTest, ShowDecodesEveryField)
{
    FeederBlock block;
    block.fill(0);
    store_block_byte(block.block().test_pressed, 1);
    store_block_byte(block.block().coin_pending, 1);
    store_block_byte(block.block().ir_blocked[1], 1);
    store_block_byte(block.block().ir_blocked[4], 1);
    store_block_byte(block.block().slider_pressure[2], 200);
    store_block_byte(block.block().slider_pressure[3], 50);
    put_card(block.block(), CARD_KIND_FELICA,
             std::array<uint8_t, 10>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF});
    for (int i = 0; i < SHARED_BLOCK_LED_BYTES; ++i)
        store_block_byte(block.block().slider_leds[i], static_cast<uint8_t>(i));

    ProgramRun run = run_program(FEEDER, {"show"});
    EXPECT_EQ(0, run.exit_code) << run.errors;
    for (const char *expected :
         {"test button     held", "service button  released", "coin            pending", "scan request    none pending",
          "ir beams        blocked: 1 4", "|  #:                            | 2 cells touched, max 200",
          " 0:   0   0 200  50   0", "card            FeliCa IDm 0123456789ABCDEF\n",
          "80: 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F"}) {
        EXPECT_NE(std::string::npos, run.output.find(expected)) << "missing: " << expected << "\n" << run.output;
    }
}

// A slider thread with sliderWake=1 waits on the event beside the block: every
// command that writes sets it once, and the ones that only read leave it.
TEST(FeederTest, CommandsThatWriteSetTheWakeEventAndReadsDoNot)
{
    struct Case {
        std::vector<std::string> words;
        bool sets_wake;
    } const cases[] = {
        {{"slide", "0=9"}, true}, {{"test", "on"}, true}, {{"card", "off"}, true},
        {{"reset"}, true},        {{"show"}, false},      {{"leds"}, false},
    };
    FeederBlock block;
    // Auto-reset and not signalled at first. The test's own handle keeps the event and its signal
    // alive after the feeder has ended.
    win32::unique_handle wake(CreateEventA(nullptr, FALSE, FALSE, SHARED_BLOCK_WAKE_NAME));
    ASSERT_TRUE(wake);
    for (const Case &c : cases) {
        SCOPED_TRACE("kestrova-feeder " + joined(c.words, " "));
        ProgramRun run = run_program(FEEDER, c.words);
        EXPECT_EQ(0, run.exit_code) << run.errors;
        // The feeder has already ended, so a wait of 0 ms is enough to see the signal. A
        // successful wait also resets the event, so the next case starts with it clear.
        EXPECT_EQ(c.sets_wake, WaitForSingleObject(wake.get(), 0) == WAIT_OBJECT_0);
    }
}

}  // namespace
