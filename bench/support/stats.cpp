/*
 * Reduces a sample to its summary figures, working on a by-value copy so that sorting leaves the
 * caller's order alone.
 */
#include "stats.h"

#include <algorithm>
#include <numeric>

#include "percentile.h"

Summary summarise(std::vector<double> sample)
{
    Summary summary;
    // Both back() and the mean's division need at least one value.
    if (sample.empty()) {
        return summary;
    }
    // Ascending order makes back() the maximum.
    std::sort(sample.begin(), sample.end());
    summary.count = sample.size();
    summary.median = nearest_rank(sample, 0.5);
    summary.p99 = nearest_rank(sample, 0.99);
    summary.max = sample.back();
    summary.mean = std::accumulate(sample.begin(), sample.end(), 0.0) / static_cast<double>(sample.size());
    return summary;
}
