// When a long-running tool should stop: on Ctrl+C or Ctrl+Break, when its
// standard input is a pipe and that pipe is closed (how scripts and tests end
// it), or after a given number of seconds. Only one may exist per process.
#pragma once

#include <chrono>
#include <cstdint>

class StopSignal {
public:
    // `seconds` 0: no time limit.
    explicit StopSignal(long seconds = 0);
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    // Waits up to `interval`; true once the tool should stop.
    bool wait(std::chrono::milliseconds interval) const;

private:
    uint64_t deadline_ms_;
};
