// Nanoseconds per call of a function and of its floor, measured in
// alternating batches so that whatever else the machine does weighs on both
// alike. Each figure is the median of the batches' per-call times.
// `after_batch` runs, untimed, after every batch of either kind.
#pragma once

#include <algorithm>
#include <vector>

#include "clock.h"
#include "stats.h"

struct CallCost {
    double figure_ns;
    double floor_ns;
};

template <typename Function> double ns_per_call_in_batch(Function &function, int calls)
{
    int64_t start = counter_now();
    for (int i = 0; i < calls; i++) {
        function();
    }
    return counter_to_ns(counter_now() - start) / calls;
}

inline void nothing_after_batch()
{
}

template <typename Figure, typename Floor, typename AfterBatch = void (*)()>
CallCost compare_call_costs(Figure figure, Floor floor, int calls_per_batch = 20000, int batches = 41,
                            AfterBatch after_batch = nothing_after_batch)
{
    // One untimed batch each first: page faults, caches and lazy binding.
    ns_per_call_in_batch(figure, calls_per_batch);
    after_batch();
    ns_per_call_in_batch(floor, calls_per_batch);
    after_batch();

    std::vector<double> figure_ns, floor_ns;
    for (int batch = 0; batch < batches; batch++) {
        figure_ns.push_back(ns_per_call_in_batch(figure, calls_per_batch));
        after_batch();
        floor_ns.push_back(ns_per_call_in_batch(floor, calls_per_batch));
        after_batch();
    }
    return {summarise(figure_ns).median, summarise(floor_ns).median};
}
