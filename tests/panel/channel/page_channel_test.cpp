#include "page_channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const stun::Endpoint PAGE{{10, 77, 9, 2}, 50000};
const stun::Endpoint STRANGER{{10, 77, 9, 3}, 50000};

std::string offer_text()
{
    sdp::Offer offer{"pAge", "pagepasswordpagepasswd", {}, "0", 5000, 65536};
    return sdp::write_offer(offer);
}

struct Sent {
    stun::Endpoint to;
    std::vector<uint8_t> datagram;
};

struct Channel {
    std::vector<Sent> sent;
    std::string answer;
    std::unique_ptr<channel::PageChannel> page_channel;
    channel::SystemHmacSha1 hmac;
    std::string ufrag, pwd;

    explicit Channel(const channel::PanelCertificate &certificate)
    {
        channel::PageChannel::Events events;
        events.send_to = [this](const stun::Endpoint &to, std::span<const uint8_t> datagram) {
            sent.push_back({to, {datagram.begin(), datagram.end()}});
        };
        events.state = [](std::span<const uint8_t, wire::STATE_SIZE>) {};
        auto made = channel::PageChannel::answer_offer(offer_text(), {{10, 77, 9, 1}, 40000}, certificate,
                                                       std::move(events), BoardClock::now());
        page_channel = std::move(made.channel);
        answer = made.answer;
        ufrag = line_value("a=ice-ufrag:");
        pwd = line_value("a=ice-pwd:");
    }
    std::string line_value(const std::string &prefix) const
    {
        size_t at = answer.find(prefix) + prefix.size();
        return answer.substr(at, answer.find("\r\n", at) - at);
    }
    void check(const stun::Endpoint &from, const std::string &username, const std::string &password)
    {
        auto request = stun::write_binding_request({7, 7, 7}, username, true, password, hmac);
        page_channel->receive(from, request, BoardClock::now());
    }
};

// STUN gets an answer only with this page's username and the panel's
// password for it; a stranger, or anyone with the wrong password, learns
// nothing, and datagrams that are not STUN go unanswered until the page's
// checks named its address.
TEST(PageChannel, AnswersOnlyThePagesOwnChecks)
{
    channel::PanelCertificate certificate;
    Channel channel(certificate);
    ASSERT_TRUE(channel.page_channel) << channel.answer;
    ASSERT_EQ(8u, channel.ufrag.size());
    ASSERT_EQ(24u, channel.pwd.size());

    channel.check(STRANGER, "someone:pAge", channel.pwd);
    channel.check(STRANGER, channel.ufrag + ":pAge", "wrongpasswordwrongpassw");
    channel.check(STRANGER, channel.ufrag + ":other", channel.pwd);
    std::vector<uint8_t> handshake(60, 22);
    channel.page_channel->receive(STRANGER, handshake, BoardClock::now());
    EXPECT_TRUE(channel.sent.empty());
    EXPECT_FALSE(channel.page_channel->is_peer(STRANGER));

    channel.check(PAGE, channel.ufrag + ":pAge", channel.pwd);
    ASSERT_GE(channel.sent.size(), 2u);  // the answer, then the DTLS client's first flight
    EXPECT_EQ(PAGE.port, channel.sent[0].to.port);
    EXPECT_EQ(64u, channel.sent[0].datagram.size());
    EXPECT_TRUE(channel.page_channel->is_peer(PAGE));
    for (const Sent &sent : channel.sent)
        EXPECT_EQ(PAGE.address, sent.to.address);

    // The stranger's checks still get nothing, and it does not become the peer.
    size_t before = channel.sent.size();
    channel.check(STRANGER, "x:pAge", channel.pwd);
    EXPECT_EQ(before, channel.sent.size());
}

TEST(PageChannel, RefusesAnOfferItCannotAnswer)
{
    channel::PanelCertificate certificate;
    auto made =
        channel::PageChannel::answer_offer("v=0\r\n", {{10, 77, 9, 1}, 40000}, certificate, {}, BoardClock::now());
    EXPECT_FALSE(made.channel);
    EXPECT_NE(std::string::npos, made.reason.find("media")) << made.reason;
}

}  // namespace
