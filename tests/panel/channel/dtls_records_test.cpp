#include <gtest/gtest.h>

#include "dtls_client.h"

namespace {

std::vector<uint8_t> record(uint8_t type, uint8_t sequence, size_t body)
{
    std::vector<uint8_t> bytes{
        type, 0xFE, 0xFD, 0, 0, 0, 0, 0, 0, 0, sequence, static_cast<uint8_t>(body >> 8), static_cast<uint8_t>(body)};
    bytes.resize(13 + body, sequence);
    return bytes;
}

// A flight as Wine's client gives it: records in one token, the flight sent
// twice over. Each record goes once, in datagrams of whole records.
TEST(DtlsRecords, SplitsAFlightIntoDatagramsOfWholeRecordsOnce)
{
    std::vector<uint8_t> token;
    for (int copy = 0; copy < 2; ++copy) {
        for (uint8_t sequence : {1, 2, 3}) {
            auto one = record(22, sequence, sequence == 2 ? 1000 : 300);
            token.insert(token.end(), one.begin(), one.end());
        }
    }
    auto datagrams = channel::datagrams_of_records(token, 1200);
    ASSERT_EQ(3u, datagrams.size());
    EXPECT_EQ(record(22, 1, 300), datagrams[0]);
    EXPECT_EQ(record(22, 2, 1000), datagrams[1]);
    EXPECT_EQ(record(22, 3, 300), datagrams[2]);

    // Small records share a datagram.
    auto small = record(20, 4, 1), finished = record(22, 5, 40);
    std::vector<uint8_t> pair = small;
    pair.insert(pair.end(), finished.begin(), finished.end());
    auto together = channel::datagrams_of_records(pair, 1200);
    ASSERT_EQ(1u, together.size());
    EXPECT_EQ(pair, together[0]);
}

}  // namespace
