// The board's writers: the keyboard's thread and the panel's own write the
// block through one lock, and every change sets the slider's wake event when
// deckgate has made one.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "input_board.h"
#include "win32_handles.h"

namespace {

wire::TouchState pressing(size_t cell, uint8_t pressure)
{
    wire::TouchState touch;
    touch.cells[cell] = pressure;
    return touch;
}

bool signalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

TEST(BoardWriters, TwoThreadsWritingLeaveTheBlockAsTheCombination)
{
    shared_block block{};
    InputBoard board(block);
    SourceId keys = board.add_source(), page = board.add_source();
    int announced = 0;
    board.on_change([&] { announced++; });

    constexpr int rounds = 20000;
    std::thread keyboard([&] {
        for (int i = 0; i < rounds; ++i)
            board.set_touch_from_elsewhere(keys, pressing(0, i % 2 ? 200 : 0));
        board.set_touch_from_elsewhere(keys, pressing(0, 77));
    });
    for (int i = 0; i < rounds; ++i) {
        wire::TouchState touch = pressing(1, i % 2 ? 90 : 0);
        touch.cells[0] = i % 3 ? 0 : 10;  // overlaps the keyboard's cell
        board.set_touch(page, touch);
    }
    board.set_touch(page, pressing(1, 55));
    keyboard.join();
    board.flush();  // past the minimum each level is held for

    EXPECT_EQ(77, block.slider_pressure[0]) << "the keyboard's last press, not a stale combination";
    EXPECT_EQ(55, block.slider_pressure[1]);
    EXPECT_EQ(board.combined().cells[0], 77);
    EXPECT_EQ(rounds + 1, announced) << "only the panel's own writes run the listener";
    board.announce_change();
    EXPECT_EQ(rounds + 2, announced);
}

TEST(BoardWriters, AChangeSetsTheWakeEventAndNothingElseDoes)
{
    win32::unique_handle wake(CreateEventA(nullptr, FALSE, FALSE, SHARED_BLOCK_WAKE_NAME));
    ASSERT_TRUE(wake);
    shared_block block{};
    InputBoard board(block);
    SourceId page = board.add_source();

    board.set_touch(page, pressing(3, 100));
    EXPECT_TRUE(signalled(wake.get())) << "a cell changed";
    EXPECT_FALSE(board.set_touch(page, pressing(3, 100)));
    EXPECT_FALSE(signalled(wake.get())) << "the same state again writes nothing";
    block.slider_pressure[3] = 0;  // as a plug-in's start clears the block
    board.restore_lost_levels();
    EXPECT_TRUE(signalled(wake.get())) << "the levels written again";
    board.restore_lost_levels();
    EXPECT_FALSE(signalled(wake.get())) << "nothing lost, nothing written";
}

TEST(BoardWriters, AnEventMadeLaterIsFoundWithinTheRetryTime)
{
    shared_block block{};
    InputBoard board(block);
    SourceId page = board.add_source();
    board.set_touch(page, pressing(0, 1));  // looks for the event: none yet

    win32::unique_handle wake(CreateEventA(nullptr, FALSE, FALSE, SHARED_BLOCK_WAKE_NAME));
    ASSERT_TRUE(wake);
    Sleep(BlockWake::RETRY_MS + 50);
    board.set_touch(page, pressing(0, 2));
    EXPECT_TRUE(signalled(wake.get()));
}

}  // namespace
