// The count of connections that ended without the pairing code: the console's
// flood line only for a flood, its addresses counted, and the stop summary.
#include <gtest/gtest.h>

#include "panel_limits.h"
#include "stranger_tally.h"

namespace {

using Ending = StrangerTally::Ending;

TEST(StrangerTally, AFloodIsReportedOnceWithItsAddressesAndTheCountStartsAgain)
{
    StrangerTally tally;
    for (size_t i = 0; i < FLOOD_THRESHOLD - 1; ++i)
        tally.closed("192.168.1.40", Ending::answered_or_left);
    EXPECT_FALSE(tally.flood_report(5)) << "a page and its retries are no flood";

    for (size_t i = 0; i < 3 * FLOOD_THRESHOLD; ++i)
        tally.closed("192.168.1." + std::to_string(i % 3), Ending::made_room);
    EXPECT_EQ("flood: " + std::to_string(3 * FLOOD_THRESHOLD) +
                  " connections without the pairing code closed in the last 5 s, from 3 addresses",
              tally.flood_report(5).value_or("none"));
    EXPECT_FALSE(tally.flood_report(5)) << "the same closings reported twice";

    for (size_t i = 0; i < FLOOD_THRESHOLD; ++i)
        tally.closed("10.0.0.9", Ending::timed_out);
    EXPECT_EQ("flood: " + std::to_string(FLOOD_THRESHOLD) +
                  " connections without the pairing code closed in the last 5 s, from 1 address (10.0.0.9)",
              tally.flood_report(5).value_or("none"));

    // Every closing counts in the summary, reported or not.
    EXPECT_EQ(std::to_string(5 * FLOOD_THRESHOLD - 1) + " connections without the code closed (" +
                  std::to_string(3 * FLOOD_THRESHOLD) + " to make room for newer ones, " +
                  std::to_string(FLOOD_THRESHOLD) + " timed out)",
              tally.summary());
}

TEST(StrangerTally, AddressesBeyondTheCountedAreSummedUp)
{
    StrangerTally tally;
    for (size_t i = 0; i < FLOOD_PEERS_NAMED + 10; ++i)
        tally.closed("peer " + std::to_string(i), Ending::answered_or_left);
    std::string report = tally.flood_report(5).value_or("none");
    EXPECT_NE(std::string::npos, report.find("from " + std::to_string(FLOOD_PEERS_NAMED) + " or more addresses"))
        << report;
}

}  // namespace
