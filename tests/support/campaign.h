// The length of a robustness campaign. In the ordinary test run a campaign
// plays a small fixed number of rounds; under `make stress`, which sets
// KESTROVA_STRESS_SECONDS, it plays rounds until that many seconds have gone.
// A round that has not ended after a minute is a hang: the program says which
// round it was and ends, rather than waiting for the test runner's time-out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "win32_handles.h"

class Campaign {
public:
    Campaign(std::string name, int quick_rounds);
    ~Campaign();
    Campaign(const Campaign &) = delete;
    Campaign &operator=(const Campaign &) = delete;

    // Starts the next round; false when the campaign is over.
    bool next_round();
    int rounds() const { return rounds_; }

    // A seed that differs per round. The first round's is printed with the
    // summary; KESTROVA_CAMPAIGN_SEED set to it plays the same rounds again.
    uint32_t round_seed() const { return seed_ + uint32_t(rounds_); }

    // Prints "campaign <name>: <rounds> rounds in <seconds> s: <findings>",
    // and appends it to the file KESTROVA_CAMPAIGN_REPORT names, if any.
    void report(const std::string &findings) const;

    static bool stressed();

private:
    void watch();

    std::string name_;
    int quick_rounds_;
    int rounds_ = 0;
    uint32_t seed_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point end_;

    // The watchdog waits on a Win32 event, not a condition variable: under
    // Wine the runtime's condition variable now and then missed the last
    // wake-up, and the campaign's end then waited for ever.
    win32::unique_handle changed_;
    std::atomic<int> watched_round_ = 0;
    std::atomic<bool> over_ = false;
    std::thread watchdog_;
};
