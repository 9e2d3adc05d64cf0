// deckgate when the block cannot be had: a named event already holds the
// block's name, so creating the mapping fails. This program never maps the
// block itself, so the name is free for that event.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "deckgate_host.h"
#include "keyboard.h"
#include "scratch_directory.h"
#include "shared_block.h"
#include "win32_handles.h"

namespace {

using namespace std::chrono_literals;

// Atomic because the slider's callback raises it while the test body polls it.
std::atomic<int> calls;
// Latches: one nonzero cell in any report clears it, and nothing sets it back.
std::atomic<bool> all_zero{true};
void record(const uint8_t *pressures)
{
    for (int cell = 0; cell < 32; cell++) {
        if (pressures[cell] != 0) all_zero = false;
    }
    // Raised only after the cells are checked, so a count of 5 means five whole reports are
    // already reflected in all_zero.
    calls++;
}

class DeckgateWithoutBlock : public ::testing::Test {
protected:
    // Events and file mappings share one namespace of object names. Declared first, so the name is
    // taken before deckgate is constructed.
    win32::unique_handle squatter{CreateEventA(nullptr, TRUE, FALSE, SHARED_BLOCK_NAME)};
    ScratchDirectory scratch;
    Keyboard keys;
    DeckgateHost deckgate;

    void SetUp() override { ASSERT_TRUE(squatter) << "GetLastError=" << GetLastError(); }
};

TEST_F(DeckgateWithoutBlock, InitSucceedsAndTheKeysAloneServe)
{
    ASSERT_EQ(S_OK, deckgate.jvs_init());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_READ, FALSE, SHARED_BLOCK_NAME))
        << "no block was made under another name either; GetLastError=" << GetLastError();

    EXPECT_EQ(0, deckgate.poll().buttons);
    keys.press('1');
    keys.press('2');
    // '1' gives bit 0 and '2' bit 1: 0x01 | 0x02 = 0x03.
    EXPECT_EQ(0x03, deckgate.poll().buttons);
    keys.press(VK_SPACE);
    EXPECT_EQ(0x01, deckgate.poll().ir);
    EXPECT_EQ(0, deckgate.coins());
    keys.press('3');
    EXPECT_EQ(1, deckgate.coins());
}

TEST_F(DeckgateWithoutBlock, TheSliderRunsOnZerosAndLedsGoNowhere)
{
    deckgate.jvs_init();
    std::array<uint8_t, 96> leds;
    leds.fill(0xEE);
    deckgate.slider_set_leds(leds.data());

    deckgate.slider_start(record);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    deckgate.slider_stop();
    EXPECT_GE(calls, 5);
    EXPECT_TRUE(all_zero);
}

}  // namespace
