// Reads the keyboard system-wide, as the plug-ins do, while the game window
// has the focus. A low-level keyboard hook reports each change of a bound
// key the moment it sees it. Behind it, as the safety net for whatever the
// hook missed, a sweep of GetAsyncKeyState over the bound keys runs on a
// periodic 1 ms timer while any of them is held (or was just changed), and
// every IDLE_CHECK while none is, should the system have taken the hook
// away. A change the hook reported is not reported again by the sweep.
// Without a hook it sweeps every millisecond.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>

#include "held_keys.h"
#include "win32_handles.h"

class KeyboardSampler {
public:
    // Called on the sampler's thread with the bound keys held, whenever that
    // set changes, from the hook or from a sweep. A key is reported held for
    // at least LEAST_HOLD, so that a tap reaches the game's 1 ms slider
    // passes even when the hook sees its press and release together.
    using Listener = std::function<void(const HeldKeys &held)>;

    static constexpr std::chrono::milliseconds IDLE_CHECK{250};
    static constexpr std::chrono::milliseconds LEAST_HOLD{2};

    // Starts sampling `bound`; returns once the hook is in place (or known
    // to be unavailable).
    KeyboardSampler(const HeldKeys &bound, Listener listener);
    ~KeyboardSampler();
    KeyboardSampler(const KeyboardSampler &) = delete;
    KeyboardSampler &operator=(const KeyboardSampler &) = delete;

    // False: no low-level hook could be set (error in hook_error()); the
    // sampler then polls every millisecond all the time.
    bool hooked() const { return hooked_; }
    unsigned long hook_error() const { return hook_error_; }

    // Samples taken while a bound key was held, and the longest time between
    // two of them, for the panel's summary at the end.
    struct Cadence {
        unsigned long long held_samples = 0;
        double longest_gap_ms = 0;
        double mean_gap_ms = 0;
    };
    Cadence cadence() const;

    // From the hook, on the sampler's thread: `code` went down or up.
    void key_event(int code, bool down);

private:
    void run(std::promise<void> &ready);
    void sample();
    void report(const HeldKeys &held, int64_t now);
    bool held_too_briefly(int code, int64_t now) const;
    void set_hot(bool hot);

    HeldKeys bound_;
    Listener listener_;
    win32::unique_handle stop_;
    win32::unique_handle timer_;
    bool hooked_ = false;
    unsigned long hook_error_ = 0;
    bool hot_ = false;
    // The sampler's thread alone, hook included; times in counter ticks.
    HeldKeys held_;
    HeldKeys hook_down_;
    HeldKeys pressed_since_sample_;
    HeldKeys asked_since_hook_;
    std::array<int64_t, 256> hook_seen_at_{};
    std::array<int64_t, 256> reported_down_at_{};
    int64_t last_key_event_ = 0;
    int64_t settle_ = 0;
    int64_t least_hold_ = 0;
    int64_t last_sample_ = 0;
    std::atomic<unsigned long long> held_samples_{0};
    std::atomic<int64_t> longest_gap_{0};
    std::atomic<int64_t> held_time_{0};
    std::thread thread_;
};
