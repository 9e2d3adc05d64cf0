/*
 * Keeps the processors busy with spinning threads that end at a shared deadline or when the
 * destructor flags and joins them.
 */
#include "cpu_load.h"

#include <algorithm>

#include "clock.h"

SaturatedCpu::SaturatedCpu(DWORD limit_ms)
{
    int64_t end = counter_now() + ns_to_counter(limit_ms * 1e6);
    // hardware_concurrency() may return 0 when the count is unknown; one thread still spins then.
    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < processors; i++) {
        spinners_.emplace_back([this, end] {
            while (!stop_.load(std::memory_order_relaxed) && counter_now() < end) {
            }
        });
    }
}

SaturatedCpu::~SaturatedCpu()
{
    // Set before the joins, which would otherwise wait out the deadline.
    stop_ = true;
    for (std::thread &spinner : spinners_) {
        spinner.join();
    }
}
