// The one percentile rule of the benchmarks and of the panel's statistics:
// nearest rank. The q-th percentile of n sorted values is the value at rank
// ceil(q * n), counted from 1: the smallest value with at least a fraction q
// of the sample at or below it. It is always a value that was measured, and
// the median of an even count is the lower of the two middle values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ranges>
#include <stdexcept>

// `sorted` in ascending order and not empty; `fraction` from 0 to 1.
template <std::ranges::random_access_range Sorted>
std::ranges::range_value_t<Sorted> nearest_rank(const Sorted &sorted, double fraction)
{
    if (std::ranges::empty(sorted)) {
        throw std::invalid_argument("nearest_rank of an empty sample");
    }
    // The small allowance keeps 0.99 * 100 at rank 99 whatever the rounding.
    double rank = std::ceil(fraction * static_cast<double>(std::ranges::size(sorted)) - 1e-9);
    size_t index = static_cast<size_t>(std::clamp(rank, 1.0, static_cast<double>(std::ranges::size(sorted))));
    return std::ranges::begin(sorted)[index - 1];
}
