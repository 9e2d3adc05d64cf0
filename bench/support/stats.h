// Order statistics of a sample, by the toolkit's nearest-rank rule.
#pragma once

#include <cstddef>
#include <vector>

struct Summary {
    double median = 0;
    double p99 = 0;
    double max = 0;
    double mean = 0;
    size_t count = 0;
};

// Zeros for an empty sample, so a run that saw nothing still prints a row.
Summary summarise(std::vector<double> sample);
