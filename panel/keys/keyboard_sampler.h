// Reads the keyboard system-wide, as the plug-ins do, while the game window
// has the focus: GetAsyncKeyState for every bound key on a periodic 1 ms
// timer while any of them is held, a thousand times a second on average
// (one gap may run longer when the system wakes the thread late; under Wine
// typically 1.3 ms, a few ms at worst). While none is, the thread sleeps:
// a low-level keyboard hook wakes it on the first press of a bound key, and
// a slow check every IDLE_CHECK catches presses should the system have
// taken the hook away. Without a hook it samples every millisecond.
#pragma once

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
    // set changes. A key pressed and let go between two samples is reported
    // held for one sample.
    using Listener = std::function<void(const HeldKeys &held)>;

    static constexpr std::chrono::milliseconds IDLE_CHECK{250};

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

private:
    void run(std::promise<void> &ready);
    void sample();
    void set_hot(bool hot);

    HeldKeys bound_;
    Listener listener_;
    win32::unique_handle stop_;
    win32::unique_handle timer_;
    bool hooked_ = false;
    unsigned long hook_error_ = 0;
    bool hot_ = false;
    HeldKeys held_;
    int64_t last_sample_ = 0;
    std::atomic<unsigned long long> held_samples_{0};
    std::atomic<int64_t> longest_gap_{0};
    std::atomic<int64_t> held_time_{0};
    std::thread thread_;
};
