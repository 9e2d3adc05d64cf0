// The keyboard sampler against real keys: SendInput presses them, as a
// keyboard or a home-made controller would, and the sampler reports the
// bound ones held and let go.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "keyboard.h"
#include "keyboard_sampler.h"

namespace {

using namespace std::chrono_literals;

// Every report of the sampler, in order.
class Reports {
public:
    KeyboardSampler::Listener listener()
    {
        return [this](const HeldKeys &held) {
            std::lock_guard lock(mutex_);
            reports_.push_back(held);
            arrived_.notify_all();
        };
    }

    // The next report, or nothing within `limit`.
    std::optional<HeldKeys> next(std::chrono::milliseconds limit = 2000ms)
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [&] { return !reports_.empty(); })) return std::nullopt;
        HeldKeys held = reports_.front();
        reports_.pop_front();
        return held;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<HeldKeys> reports_;
};

HeldKeys keys(std::initializer_list<int> codes)
{
    HeldKeys held;
    for (int code : codes)
        held.set(code);
    return held;
}

constexpr int E = 'E', Z = 'Z', Q = 'Q';

TEST(KeyboardSampler, ReportsBoundKeysAsTheyAreHeldAndLetGo)
{
    Keyboard keyboard;
    Reports reports;
    KeyboardSampler sampler(keys({E, Z}), reports.listener());
    EXPECT_TRUE(sampler.hooked()) << "error " << sampler.hook_error();

    keyboard.press(E);
    EXPECT_EQ(keys({E}), reports.next());
    keyboard.press(Z);
    EXPECT_EQ(keys({E, Z}), reports.next());
    keyboard.release(E);
    EXPECT_EQ(keys({Z}), reports.next());
    keyboard.release(Z);
    EXPECT_EQ(keys({}), reports.next());

    // A key bound to nothing is no news.
    keyboard.press(Q);
    EXPECT_EQ(std::nullopt, reports.next(300ms));
    keyboard.release(Q);
}

TEST(KeyboardSampler, ATapBetweenTwoSamplesStillCounts)
{
    Keyboard keyboard;
    Reports reports;
    KeyboardSampler sampler(keys({E}), reports.listener());
    keyboard.tap(E);
    EXPECT_EQ(keys({E}), reports.next());
    EXPECT_EQ(keys({}), reports.next());
}

TEST(KeyboardSampler, SamplesAtLeastOnceAMillisecondWhileAKeyIsHeld)
{
    Keyboard keyboard;
    Reports reports;
    KeyboardSampler sampler(keys({E}), reports.listener());
    keyboard.press(E);
    ASSERT_EQ(keys({E}), reports.next());
    std::this_thread::sleep_for(500ms);
    keyboard.release(E);
    ASSERT_EQ(keys({}), reports.next());
    KeyboardSampler::Cadence cadence = sampler.cadence();
    // Full rate, not the idle check's: about 500 samples in half a second
    // against the idle check's 10. The bench reports the exact cadence.
    EXPECT_GE(cadence.held_samples, 100u);
}

TEST(KeyboardSampler, AKeyHeldBeforeTheStartIsHeld)
{
    Keyboard keyboard;
    keyboard.press(E);
    Reports reports;
    KeyboardSampler sampler(keys({E}), reports.listener());
    EXPECT_EQ(keys({E}), reports.next());
    keyboard.release(E);
    EXPECT_EQ(keys({}), reports.next());
}

}  // namespace
