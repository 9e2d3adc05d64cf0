// The nearest-rank percentile that the benchmarks and the panel share.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "latency_ring.h"
#include "percentile.h"

namespace {

// The rank is the fraction times the count, rounded up and counted from 1. So 0.5 of 4 values is
// rank 2, the lower middle, and 0.99 of 10 values is 9.9, which becomes rank 10. No case expects a
// value between two samples.
TEST(Percentile, NearestRankGivesAMeasuredValue)
{
    struct Case {
        const char *name;
        std::vector<double> sorted;
        double fraction;
        double expected;
    } const cases[] = {
        {"one value is every percentile", {7}, 0.5, 7},
        {"one value, p99", {7}, 0.99, 7},
        {"median of an odd count: the middle", {1, 2, 3}, 0.5, 2},
        {"median of an even count: the lower middle", {1, 2, 3, 4}, 0.5, 2},
        {"p99 of 100 values: the 99th", std::vector<double>(99, 1.0), 0.99, 1},
        {"p99 of 10 values: the largest", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.99, 10},
        {"p90 of 10 values: the 9th", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.9, 9},
        {"0 gives the smallest", {3, 4, 5}, 0, 3},
        {"1 gives the largest", {3, 4, 5}, 1, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, nearest_rank(c.sorted, c.fraction));
    }
}

TEST(Percentile, P99OfAHundredIsTheNinetyNinthNotTheLargest)
{
    std::vector<int64_t> sorted;
    for (int64_t i = 1; i <= 100; i++)
        sorted.push_back(i);
    EXPECT_EQ(99, nearest_rank(sorted, 0.99)) << "0.99 * 100 must not round up to rank 100";
    EXPECT_EQ(50, nearest_rank(sorted, 0.5));
}

// An empty sample has no measured value to return, so the contract is an exception and not a
// made-up 0.
TEST(Percentile, AnEmptySampleHasNone)
{
    EXPECT_THROW(nearest_rank(std::vector<double>{}, 0.5), std::invalid_argument);
}

}  // namespace

namespace {

// The ring keeps the most recent values only, and its line is the one the
// benchmarks read back.
TEST(LatencyRing, SummarisesTheMostRecentValuesInTheLineTheBenchesRead)
{
    LatencyRing ring(4);
    EXPECT_EQ("frame in: no frames", ring.summary("frame in", "frames"));
    const int64_t us = performance_clock::ticks_per_second() / 1000000;
    for (int64_t value : {900, 1, 2, 3, 4})
        ring.add(value * us);  // 900 falls out
    EXPECT_EQ(4u, ring.kept_count());
    EXPECT_EQ("frame in: median 2.0 us, p99 4.0 us, max 4.0 us over 4 frames", ring.summary("frame in", "frames"));
}

}  // namespace
