// deckgate's operator buttons, IR beams, coin counter and settings, judged
// through the built DLL with the real block and real key presses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "deckgate_host.h"
#include "feeder_block.h"
#include "keyboard.h"
#include "scratch_directory.h"

namespace {

// These four are the keys in force when the settings name no others; the first two settings cases
// check that.
constexpr BYTE KEY_TEST = '1';
constexpr BYTE KEY_SERVICE = '2';
constexpr BYTE KEY_COIN = '3';
constexpr BYTE KEY_IR = VK_SPACE;

// Members are built from top to bottom and destroyed in reverse, so the host comes last and goes
// first, while the block and the keyboard still exist. The fixture does not call jvs_init: each
// test does, because some must prepare the block before it.
class DeckgateJvs : public ::testing::Test {
protected:
    ScratchDirectory scratch;
    FeederBlock feeder;
    Keyboard keys;
    DeckgateHost deckgate;
};

// Goes through the raw bytes instead of the named fields, so a byte that belongs to no field used
// here is checked too.
bool block_is_all(const FeederBlock &block, unsigned char value)
{
    for (int i = 0; i < SHARED_BLOCK_SIZE; i++) {
        if (block.bytes()[i] != value) {
            return false;
        }
    }
    return true;
}

TEST_F(DeckgateJvs, ReportsVersionAndInitSucceeds)
{
    EXPECT_EQ(CHUNI_IO_API_VERSION, deckgate.get_api_version());
    EXPECT_EQ(S_OK, deckgate.jvs_init());
}

TEST_F(DeckgateJvs, InitClearsABlockThatHeldDataButASecondInitDoesNot)
{
    // A nonzero value in every byte makes any byte the init misses show up, and would read as
    // pressed buttons and a pending coin if it stayed.
    feeder.fill(0xA5);
    ASSERT_EQ(S_OK, deckgate.jvs_init());
    EXPECT_TRUE(block_is_all(feeder, 0)) << "the first init clears all 150 bytes";
    EXPECT_EQ(0, deckgate.poll().buttons) << "a test press left from before is gone";
    EXPECT_EQ(0, deckgate.coins()) << "a coin left from before is not counted";

    // Set after the first init has cleared the block, so these bytes can only survive if the
    // second init leaves the block alone.
    store_block_byte(feeder.block().test_pressed, 1);
    store_block_byte(feeder.block().coin_pending, 1);
    ASSERT_EQ(S_OK, deckgate.jvs_init());
    EXPECT_EQ(1, load_block_byte(feeder.block().test_pressed));
    EXPECT_EQ(1, load_block_byte(feeder.block().coin_pending));
    EXPECT_EQ(1, deckgate.coins());
}

// Each case needs a load of its own, so this test has no loaded fixture.
TEST(DeckgateSettings, ChooseTheKeysByTheirLowEightBits)
{
    Keyboard keys;
    // The fourth case shows the cut to eight bits: 321 is 0x141 and gives 0x41, 'A'; 579 is 0x243
    // and gives 0x43, 'C'; -188 ends in the byte 0x44, 'D'. The last case sets one key and leaves
    // the other three at their defaults.
    struct Case {
        const char *settings;
        BYTE test, service, coin, ir;
    } cases[] = {
        {nullptr, KEY_TEST, KEY_SERVICE, KEY_COIN, KEY_IR},
        {"[other]\ntest=65\n", KEY_TEST, KEY_SERVICE, KEY_COIN, KEY_IR},
        {"[io3]\ntest=65\nservice=66\ncoin=67\nir=68\n", 'A', 'B', 'C', 'D'},
        {"[io3]\ntest=321\nservice=322\ncoin=579\nir=-188\n", 'A', 'B', 'C', 'D'},
        {"[io3]\ncoin=70\n", KEY_TEST, KEY_SERVICE, 'F', KEY_IR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "no settings file");
        // Directory and settings file must be there before the host is created and initialised.
        // Both are made anew for each case, so no settings carry over to the next one.
        ScratchDirectory scratch;
        if (c.settings) {
            scratch.write_settings(c.settings);
        }
        DeckgateHost fresh;
        fresh.jvs_init();

        keys.press(c.test);
        EXPECT_EQ(0x01, fresh.poll().buttons);
        keys.release(c.test);
        keys.press(c.service);
        EXPECT_EQ(0x02, fresh.poll().buttons);
        keys.release(c.service);
        keys.press(c.coin);
        // The coin count starts at zero with each load, so one press gives 1 in every case.
        EXPECT_EQ(1, fresh.coins());
        keys.release(c.coin);
        keys.press(c.ir);
        EXPECT_EQ(0x01, fresh.poll().ir);
        keys.release(c.ir);
    }
}

TEST_F(DeckgateJvs, ButtonsComeFromTheBlockOrTheirKeys)
{
    deckgate.jvs_init();
    struct Case {
        uint8_t test_pressed, service_pressed;
        std::vector<BYTE> held;
        uint8_t expected;
    } cases[] = {
        {0, 0, {}, 0x00},         {1, 0, {}, 0x01},         {0, 0xFF, {}, 0x02},
        {7, 9, {}, 0x03},         {0, 0, {KEY_TEST}, 0x01}, {0, 0, {KEY_SERVICE}, 0x02},
        {0, 1, {KEY_TEST}, 0x03},
    };
    for (const Case &c : cases) {
        store_block_byte(feeder.block().test_pressed, c.test_pressed);
        store_block_byte(feeder.block().service_pressed, c.service_pressed);
        for (BYTE vk : c.held)
            keys.press(vk);
        EXPECT_EQ(c.expected, deckgate.poll().buttons)
            << "test_pressed=" << int(c.test_pressed) << " service_pressed=" << int(c.service_pressed);
        for (BYTE vk : c.held)
            keys.release(vk);
    }
}

TEST_F(DeckgateJvs, AButtonTheBlockReportsLeavesItsKeyUnqueried)
{
    deckgate.jvs_init();
    store_block_byte(feeder.block().test_pressed, 1);
    store_block_byte(feeder.block().service_pressed, 1);
    // The taps come before the poll and leave both keys up with bit 0 set, which GetAsyncKeyState
    // clears as it reads. A query during the poll would therefore use the bit up.
    keys.tap(KEY_TEST);
    keys.tap(KEY_SERVICE);
    deckgate.poll();
    // A key that was queried would have lost its "pressed since the last query" bit.
    EXPECT_EQ(1, GetAsyncKeyState(KEY_TEST) & 1);
    EXPECT_EQ(1, GetAsyncKeyState(KEY_SERVICE) & 1);
}

TEST_F(DeckgateJvs, PollOnlySetsBitsAndNeverClearsOne)
{
    deckgate.jvs_init();
    DeckgateHost::PollResult idle = deckgate.poll(0x80, 0xC0);
    EXPECT_EQ(0x80, idle.buttons);
    EXPECT_EQ(0xC0, idle.ir);

    store_block_byte(feeder.block().test_pressed, 1);
    store_block_byte(feeder.block().ir_blocked[0], 1);
    // 0xFC has both button bits clear, and test adds bit 0: 0xFD. Beam byte 0 adds bit 1 to 0xC1,
    // giving 0xC3; bit 0 stays set although its beam is not blocked.
    DeckgateHost::PollResult pressed = deckgate.poll(0xFC, 0xC1);
    EXPECT_EQ(0xFD, pressed.buttons);
    EXPECT_EQ(0xC3, pressed.ir);
}

TEST_F(DeckgateJvs, AKeyStateOfBitZeroOnlyCountsAsActive)
{
    deckgate.jvs_init();
    // A tap is over before the poll, so only bit 0 of the key state tells of it; checking just the
    // "down" bit would lose short presses. Each poll also uses the bit up, which is why the next
    // one reports service alone.
    keys.tap(KEY_TEST);
    EXPECT_EQ(0x01, deckgate.poll().buttons);
    keys.tap(KEY_SERVICE);
    EXPECT_EQ(0x02, deckgate.poll().buttons);
    keys.tap(KEY_IR);
    EXPECT_EQ(0x01, deckgate.poll().ir);
    keys.tap(KEY_COIN);
    EXPECT_EQ(1, deckgate.coins());
}

TEST_F(DeckgateJvs, IrKeyRaisesAndLowersTheBlockedBeamsOneStepPerPoll)
{
    deckgate.jvs_init();
    std::vector<int> seen;
    keys.press(KEY_IR);
    for (int i = 0; i < 10; i++)
        seen.push_back(deckgate.poll().ir);
    keys.release(KEY_IR);
    GetAsyncKeyState(KEY_IR);  // Drop the release's bit 0: the fall starts with the next poll.
    for (int i = 0; i < 7; i++)
        seen.push_back(deckgate.poll().ir);

    std::vector<int> expected = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x3F, 0x3F, 0x3F,
                                 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00, 0x00};
    EXPECT_EQ(expected, seen);
}

TEST_F(DeckgateJvs, BlockBeamsAreSwappedInPairsAndCombineWithTheIrKey)
{
    deckgate.jvs_init();
    // Byte n sets bit n with its lowest bit flipped: byte 0 sets bit 1, byte 1 sets bit 0, byte 4
    // sets bit 5.
    const uint8_t expected_bit[SHARED_BLOCK_BEAMS] = {0x02, 0x01, 0x08, 0x04, 0x20, 0x10};
    for (int beam = 0; beam < SHARED_BLOCK_BEAMS; beam++) {
        // Clear the beam of the round before, or its bit would show in this result as well.
        fill_block_bytes(feeder.block().ir_blocked, 0);
        store_block_byte(feeder.block().ir_blocked[beam], 0x80);
        EXPECT_EQ(expected_bit[beam], deckgate.poll().ir) << "ir_blocked byte " << beam;
    }
    fill_block_bytes(feeder.block().ir_blocked, 1);
    EXPECT_EQ(0x3F, deckgate.poll().ir);

    fill_block_bytes(feeder.block().ir_blocked, 0);
    store_block_byte(feeder.block().ir_blocked[1], 1);
    keys.press(KEY_IR);
    EXPECT_EQ(0x01, deckgate.poll().ir) << "IR level 1 and block byte 1 both name beam bit 0";
    store_block_byte(feeder.block().ir_blocked[1], 0);
    store_block_byte(feeder.block().ir_blocked[5], 1);
    // The second poll with the key held raises the level to 2, which is 0x03; byte 5 adds bit 4,
    // 0x10.
    EXPECT_EQ(0x13, deckgate.poll().ir) << "IR level 2 and block byte 5";
}

// The coin counter as one table of steps: before each read of the counter the
// feeder may set coin_pending and the coin key may change; each read gives the
// count shown and leaves no coin pending. Each sequence starts with a fresh load.
TEST(DeckgateCoins, EachCoinEventCountsOnce)
{
    enum class Key { unchanged, pressed, released };
    struct Step {
        uint8_t set_pending;  // 0: coin_pending left alone
        Key key;
        uint16_t count;
    };
    struct Sequence {
        const char *name;
        std::vector<Step> steps;
    } const sequences[] = {
        {"a coin from the block counts once and is consumed", {{7, Key::unchanged, 1}, {0, Key::unchanged, 1}}},
        {"a held coin key counts once per press",
         {{0, Key::pressed, 1}, {0, Key::unchanged, 1}, {0, Key::released, 1}, {0, Key::pressed, 2}}},
        // Key held since an earlier read: the flag counts, the key not again;
        // flag set for the read in which the key is first pressed: flag now, key next.
        {"a pending coin takes precedence over the key",
         {{0, Key::pressed, 1},
          {1, Key::unchanged, 2},
          {0, Key::unchanged, 2},
          {0, Key::released, 2},
          {1, Key::pressed, 3},
          {0, Key::unchanged, 4}}},
    };
    auto describe = [](const Step &step) {
        std::string text = step.set_pending ? "coin_pending=" + std::to_string(step.set_pending) : "";
        if (step.key != Key::unchanged) {
            text += std::string(text.empty() ? "" : ", ") + (step.key == Key::pressed ? "key pressed" : "key released");
        }
        return text.empty() ? std::string("no change") : text;
    };

    ScratchDirectory scratch;
    FeederBlock feeder;
    Keyboard keys;
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        DeckgateHost deckgate;
        deckgate.jvs_init();
        int position = 0;
        for (const Step &step : sequence.steps) {
            SCOPED_TRACE("step " + std::to_string(++position) + ": " + describe(step));
            if (step.key == Key::pressed) keys.press(KEY_COIN);
            if (step.key == Key::released) {
                keys.release(KEY_COIN);
                GetAsyncKeyState(KEY_COIN);  // Drop the release's "pressed since the last query" bit.
            }
            if (step.set_pending) store_block_byte(feeder.block().coin_pending, step.set_pending);
            EXPECT_EQ(step.count, deckgate.coins());
            EXPECT_EQ(0, load_block_byte(feeder.block().coin_pending));
        }
        keys.release(KEY_COIN);
        GetAsyncKeyState(KEY_COIN);
    }
}

TEST_F(DeckgateJvs, ANullCountLeavesAPendingCoinForTheNextCall)
{
    deckgate.jvs_init();
    store_block_byte(feeder.block().coin_pending, 1);
    keys.press(KEY_COIN);
    // With nowhere to put the count, the call must change nothing. The next read then takes the
    // flag, giving 1, and the one after it sees the held key as a new press, giving 2.
    deckgate.read_coin_counter(nullptr);
    EXPECT_EQ(1, load_block_byte(feeder.block().coin_pending));
    EXPECT_EQ(1, deckgate.coins());
    EXPECT_EQ(2, deckgate.coins()) << "the null call did not query the key either";
}

TEST_F(DeckgateJvs, TheCountWrapsAfter65535)
{
    deckgate.jvs_init();
    for (int coin = 1; coin <= 65535; coin++) {
        // Each read clears the flag, so it is set again for every coin. The assertion stops at the
        // first wrong count instead of reporting thousands.
        store_block_byte(feeder.block().coin_pending, 1);
        ASSERT_EQ(coin, deckgate.coins());
    }
    store_block_byte(feeder.block().coin_pending, 1);
    // The count is 16 bits wide, so one coin more than 65535 brings it back to 0.
    EXPECT_EQ(0, deckgate.coins());
}

}  // namespace
