// The length of a robustness campaign. In the ordinary test run a campaign
// plays a small fixed number of rounds; under `make stress`, which sets
// KESTROVA_STRESS_SECONDS, it plays rounds until that many seconds have gone.
// A round that has not ended after a minute is a hang: the program says which
// round it was and ends, rather than waiting for the test runner's time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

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

    std::mutex mutex_;
    std::condition_variable changed_;
    int watched_round_ = 0;
    bool over_ = false;
    std::thread watchdog_;
};
