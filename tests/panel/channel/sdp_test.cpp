#include <gtest/gtest.h>

#include "sdp_answer.h"
#include "sdp_offer.h"

namespace {

// An offer as Chromium writes one for a lone data channel (its fingerprint
// shortened to a pattern here).
std::string chromium_offer()
{
    return "v=0\r\n"
           "o=- 5235113361331398410 2 IN IP4 127.0.0.1\r\n"
           "s=-\r\n"
           "t=0 0\r\n"
           "a=group:BUNDLE 0\r\n"
           "a=extmap-allow-mixed\r\n"
           "a=msid-semantic: WMS\r\n"
           "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
           "c=IN IP4 0.0.0.0\r\n"
           "a=ice-ufrag:Xk3r\r\n"
           "a=ice-pwd:2vRZTZj3Cq3ITpUAPFSG+Q8/\r\n"
           "a=ice-options:trickle\r\n"
           "a=fingerprint:sha-256 "
           "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
           "a=setup:actpass\r\n"
           "a=mid:0\r\n"
           "a=sctp-port:5000\r\n"
           "a=max-message-size:262144\r\n";
}

TEST(SdpOffer, ReadsChromiumsOffer)
{
    auto read = sdp::read_offer(chromium_offer());
    ASSERT_TRUE(read.offer) << read.reason;
    EXPECT_EQ("Xk3r", read.offer->ice_ufrag);
    EXPECT_EQ("2vRZTZj3Cq3ITpUAPFSG+Q8/", read.offer->ice_pwd);
    EXPECT_EQ(0x00, read.offer->fingerprint[0]);
    EXPECT_EQ(0xAA, read.offer->fingerprint[10]);
    EXPECT_EQ(0xFF, read.offer->fingerprint[31]);
    EXPECT_EQ("0", read.offer->mid);
    EXPECT_EQ(5000, read.offer->sctp_port);
    EXPECT_EQ(262144u, read.offer->max_message_size);
}

TEST(SdpOffer, WrittenOffersReadBack)
{
    sdp::Offer offer{"abcd", "0123456789012345678901", {}, "data", 5001, 1024};
    offer.fingerprint[5] = 0x5A;
    auto read = sdp::read_offer(sdp::write_offer(offer));
    ASSERT_TRUE(read.offer) << read.reason;
    EXPECT_EQ(offer, *read.offer);
}

TEST(SdpOffer, RefusesOffersThePanelCannotAnswer)
{
    const std::string base = chromium_offer();
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = base;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string text;
        std::string reason_part;
    } cases[] = {
        {"", "empty"},
        {replaced("v=0", "v=1"), "v=0"},
        {replaced("a=ice-ufrag:Xk3r", "a=ice-ufrag:Xk3"), "ice-ufrag"},
        {replaced("a=ice-ufrag:Xk3r", "a=ice-ufrag:Xk 3r"), "ice-ufrag"},
        {replaced("a=ice-pwd:2vRZTZj3Cq3ITpUAPFSG+Q8/", "a=ice-pwd:short"), "ice-pwd"},
        {replaced("sha-256 00:11", "sha-1 00:11"), "fingerprint"},
        {replaced("sha-256 00:11", "sha-256 0:11"), "fingerprint"},
        {replaced("EE:FF\r\na=setup", "EE:FF:00\r\na=setup"), "fingerprint"},
        {replaced("a=setup:actpass", "a=setup:active"), "setup"},
        {replaced("a=setup:actpass", "a=x:y"), "setup"},
        {replaced("a=mid:0", "a=mid:"), "mid"},
        {replaced("a=sctp-port:5000", "a=sctp-port:70000"), "sctp-port"},
        {replaced("a=sctp-port:5000", "a=sctp-port:5000\r\na=sctp-port:5001"), "twice"},
        {replaced("UDP/DTLS/SCTP", "DTLS/SCTP"), "media"},
        {replaced("m=application 9", "m=audio 9"), "media"},
        {base + "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n", "more than one"},
        {replaced("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n", ""), "no media"},
        {replaced("s=-", "s=\x01"), "not text"},
        {base + std::string(sdp::LARGEST_OFFER, 'x'), "larger"},
    };
    for (const auto &refused : cases) {
        auto read = sdp::read_offer(refused.text);
        EXPECT_FALSE(read.offer) << refused.text;
        EXPECT_NE(std::string::npos, read.reason.find(refused.reason_part)) << read.reason;
    }
}

TEST(SdpAnswer, AnswersAsTheIceLiteDtlsClientAtTheAddressUsed)
{
    auto offer = sdp::read_offer(chromium_offer()).offer;
    ASSERT_TRUE(offer);
    sdp::AnswerFields panel{"Pa1x", "0123456789abcdefABCDEF", {}, {{10, 77, 9, 1}, 50321}, 5000, 65536};
    panel.fingerprint[0] = 0xAB;
    std::string answer = sdp::write_answer(*offer, panel);
    for (const char *line : {"a=ice-lite\r\n", "a=setup:active\r\n", "a=mid:0\r\n", "a=ice-ufrag:Pa1x\r\n",
                             "a=ice-pwd:0123456789abcdefABCDEF\r\n", "a=fingerprint:sha-256 AB:00:00:",
                             "m=application 50321 UDP/DTLS/SCTP webrtc-datachannel\r\n",
                             "a=candidate:1 1 udp 2130706431 10.77.9.1 50321 typ host\r\n"}) {
        EXPECT_NE(std::string::npos, answer.find(line)) << line << " missing from\n" << answer;
    }
}

}  // namespace
