// Every core busy, as on a PC that runs other work beside the game: one
// spinning thread per processor at normal priority. The load is bounded: each
// thread stops by itself once `limit_ms` have passed, or when the object
// ends, whichever comes first, so a benchmark that fails cannot leave it on.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

class SaturatedCpu {
public:
    explicit SaturatedCpu(DWORD limit_ms);
    ~SaturatedCpu();
    SaturatedCpu(const SaturatedCpu &) = delete;
    SaturatedCpu &operator=(const SaturatedCpu &) = delete;

    size_t threads() const { return spinners_.size(); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};
