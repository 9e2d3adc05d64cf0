#include "stun_message.h"

#include <gtest/gtest.h>

#include "fake_hmac.h"

namespace {

const stun::TransactionId TRANSACTION{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(StunMessage, ReadsTheChecksThePageSends)
{
    for (bool use_candidate : {false, true}) {
        auto datagram = stun::write_binding_request(TRANSACTION, "panl:page", use_candidate, "secret", fake_hmac);
        ASSERT_TRUE(stun::looks_like_stun(datagram));
        auto request = stun::read_binding_request(datagram);
        ASSERT_TRUE(request);
        EXPECT_EQ(TRANSACTION, request->transaction);
        EXPECT_EQ("panl:page", request->username);
        EXPECT_EQ(use_candidate, request->use_candidate);
        EXPECT_TRUE(stun::integrity_matches(*request, "secret", fake_hmac));
        EXPECT_FALSE(stun::integrity_matches(*request, "secreT", fake_hmac));
    }
}

TEST(StunMessage, RefusesEveryChangedByte)
{
    auto datagram = stun::write_binding_request(TRANSACTION, "panl:page", true, "secret", fake_hmac);
    for (size_t at = 0; at < datagram.size(); ++at) {
        auto changed = datagram;
        changed[at] ^= 0x10;
        EXPECT_FALSE(stun::read_binding_request(changed)) << "byte " << at;
    }
    for (size_t size = 0; size < datagram.size(); ++size) {
        EXPECT_FALSE(stun::read_binding_request(std::span(datagram).first(size))) << size << " bytes";
    }
}

// A request without one of the three attributes ICE needs, or with an
// attribute the panel must understand but does not, gets no answer.
TEST(StunMessage, RefusesRequestsMissingWhatIceNeeds)
{
    auto datagram = stun::write_binding_request(TRANSACTION, "panl:page", false, "secret", fake_hmac);
    // Drop FINGERPRINT (the last 8 bytes) and fix the header's length.
    auto no_fingerprint = std::vector<uint8_t>(datagram.begin(), datagram.end() - 8);
    no_fingerprint[3] -= 8;
    EXPECT_FALSE(stun::read_binding_request(no_fingerprint));

    // A success answer is no request.
    auto answer = stun::write_binding_success(TRANSACTION, {{10, 0, 0, 1}, 5000}, "secret", fake_hmac);
    EXPECT_FALSE(stun::read_binding_request(answer));
}

TEST(StunMessage, AnswersWithTheAddressSeenAndNoMoreThanAsked)
{
    auto request = stun::write_binding_request(TRANSACTION, "panl:page", false, "secret", fake_hmac);
    auto answer = stun::write_binding_success(TRANSACTION, {{192, 168, 1, 20}, 0xC001}, "secret", fake_hmac);
    EXPECT_LE(answer.size(), request.size());
    ASSERT_EQ(64u, answer.size());
    EXPECT_EQ(0x01, answer[0]);
    EXPECT_EQ(0x01, answer[1]);
    EXPECT_EQ(44, answer[3]);  // length without the header
    EXPECT_TRUE(std::equal(TRANSACTION.begin(), TRANSACTION.end(), answer.begin() + 8));
    // XOR-MAPPED-ADDRESS: port and address xored with the magic cookie.
    std::vector<uint8_t> mapped(answer.begin() + 20, answer.begin() + 32);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xC0 ^ 0x21, 0x01 ^ 0x12, 192 ^ 0x21,
                                    168 ^ 0x12, 1 ^ 0xA4, 20 ^ 0x42}),
              mapped);
    uint32_t fingerprint = stun::crc32(std::span(answer).first(answer.size() - 8)) ^ 0x5354554E;
    EXPECT_EQ(fingerprint, static_cast<uint32_t>(answer[60] << 24 | answer[61] << 16 | answer[62] << 8 | answer[63]));
}

TEST(StunMessage, Crc32IsTheZipOne)
{
    const std::string text = "123456789";
    EXPECT_EQ(0xCBF43926u, stun::crc32({reinterpret_cast<const uint8_t *>(text.data()), text.size()}));
}

}  // namespace
