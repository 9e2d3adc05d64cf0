#include "stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

static double at_rank(const std::vector<double> &sorted, double fraction)
{
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

Summary summarise(std::vector<double> sample)
{
    Summary summary;
    if (sample.empty()) {
        return summary;
    }
    std::sort(sample.begin(), sample.end());
    summary.count = sample.size();
    summary.median = at_rank(sample, 0.5);
    summary.p99 = at_rank(sample, 0.99);
    summary.max = sample.back();
    summary.mean = std::accumulate(sample.begin(), sample.end(), 0.0) / static_cast<double>(sample.size());
    return summary;
}
