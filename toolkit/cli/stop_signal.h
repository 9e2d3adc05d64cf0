// When a long-running tool should stop: on Ctrl+C or Ctrl+Break, when its
// standard input is a pipe and that pipe is closed (how scripts and tests end
// it), or after a given number of seconds. Only one may exist per process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

class StopSignal {
public:
    // `seconds` 0: no time limit. `piped_input`, when given, is handed each
    // character the pipe brings, on the pipe's reading thread.
    explicit StopSignal(long seconds = 0, std::function<void(char)> piped_input = {});
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    // Waits up to `interval`; true once the tool should stop.
    bool wait(std::chrono::milliseconds interval) const;
    // True when standard input is a pipe, which is read until it closes.
    bool reads_pipe() const { return reads_pipe_; }

private:
    uint64_t deadline_ms_;
    bool reads_pipe_ = false;
};
