// The panel's console-close handler: for the close, log-off and shut-down
// events it has let go of every input before it returns (the process ends
// then), through the panel's stop or, when that does not come, by itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>
#include <thread>

#include "console_close.h"
#include "input_board.h"

namespace {

class ConsoleCloseTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&block_, 0, sizeof block_);
        hold_everything();
    }
    void hold_everything()
    {
        page_ = board_.add_source();
        wire::TouchState touch;
        touch.cells.fill(200);
        touch.beams.fill(true);
        touch.test = touch.service = true;
        board_.set_touch(page_, touch);
        board_.flush();  // shown now, not after the minimum gap since the last release
    }
    void TearDown() override { join_board_thread(); }
    void join_board_thread()
    {
        if (board_thread_.joinable()) board_thread_.join();
    }

    bool anything_held() const
    {
        for (uint8_t cell : block_.slider_pressure)
            if (cell != 0) return true;
        for (uint8_t beam : block_.ir_blocked)
            if (beam != 0) return true;
        return block_.test_pressed != 0 || block_.service_pressed != 0;
    }

    // The panel's stop as it runs on the board's thread, a little later.
    void run_later(ConsoleCloseGuard::Job job)
    {
        board_thread_ = std::thread([job] {
            Sleep(50);
            job();
        });
    }

    shared_block block_;
    InputBoard board_{block_};
    SourceId page_ = 0;
    std::thread board_thread_;
};

TEST_F(ConsoleCloseTest, CloseLogOffAndShutDownReleaseEverythingBeforeReturning)
{
    for (DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        if (event != CTRL_CLOSE_EVENT) hold_everything();
        ConsoleCloseGuard guard([this](ConsoleCloseGuard::Job job) { run_later(std::move(job)); },
                                [this] { board_.remove_source(page_); }, block_);
        ASSERT_TRUE(anything_held());
        EXPECT_TRUE(ConsoleCloseGuard::handle(event)) << event;
        EXPECT_FALSE(anything_held()) << "event " << event << ": still held when the handler returned";
        join_board_thread();
    }
}

TEST_F(ConsoleCloseTest, ABoardThreadThatDoesNotAnswerIsNoExcuse)
{
    ConsoleCloseGuard guard([](ConsoleCloseGuard::Job) {}, [] {}, block_);
    EXPECT_TRUE(ConsoleCloseGuard::handle(CTRL_CLOSE_EVENT));
    EXPECT_FALSE(anything_held());
}

TEST_F(ConsoleCloseTest, CtrlCAndCtrlBreakAreLeftToTheOrdinaryStop)
{
    bool stopped = false;
    ConsoleCloseGuard guard([](ConsoleCloseGuard::Job job) { job(); }, [&] { stopped = true; }, block_);
    for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
        EXPECT_FALSE(ConsoleCloseGuard::handle(event)) << event;
    }
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(anything_held());
}

}  // namespace
