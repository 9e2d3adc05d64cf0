#include "sctp_association.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "channel_frame.h"
#include "dcep_message.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Received {
    uint16_t stream;
    uint32_t ppid;
    Bytes message;
};

// Two associations joined by queues, as the page's and the panel's ends
// are joined by DTLS; `drop_to_panel` loses what the page sends meanwhile.
struct JoinedPair {
    std::deque<Bytes> to_page, to_panel;
    std::vector<Received> page_got, panel_got;
    bool page_up = false, panel_up = false, drop_to_panel = false;
    std::unique_ptr<channel::SctpAssociation> page, panel;

    JoinedPair()
    {
        page = std::make_unique<channel::SctpAssociation>(
            5000, 5000,
            [this](std::span<const uint8_t> packet) {
                if (!drop_to_panel) to_panel.emplace_back(packet.begin(), packet.end());
            },
            [this](uint16_t stream, uint32_t ppid, std::span<const uint8_t> message) {
                page_got.push_back({stream, ppid, Bytes(message.begin(), message.end())});
            },
            [this](bool up) { page_up = up; });
        panel = std::make_unique<channel::SctpAssociation>(
            5000, 5000, [this](std::span<const uint8_t> packet) { to_page.emplace_back(packet.begin(), packet.end()); },
            [this](uint16_t stream, uint32_t ppid, std::span<const uint8_t> message) {
                panel_got.push_back({stream, ppid, Bytes(message.begin(), message.end())});
            },
            [this](bool up) { panel_up = up; });
    }

    // Delivers packets both ways until neither side has more to say.
    void pump()
    {
        for (int round = 0; round < 1000 && (!to_page.empty() || !to_panel.empty()); ++round) {
            if (!to_panel.empty()) {
                Bytes packet = std::move(to_panel.front());
                to_panel.pop_front();
                panel->receive_packet(packet);
            }
            if (!to_page.empty()) {
                Bytes packet = std::move(to_page.front());
                to_page.pop_front();
                page->receive_packet(packet);
            }
        }
    }
};

Bytes numbered_state(uint32_t sequence, uint8_t first_cell)
{
    std::array<uint8_t, wire::STATE_SIZE> state{static_cast<uint8_t>(wire::PageMessage::state), first_cell};
    auto frame = channel::encode(sequence, sequence * 8, state);
    return Bytes(frame.begin(), frame.end());
}

TEST(SctpAssociation, OpensANewestStateChannelAndCarriesItsStates)
{
    JoinedPair pair;
    pair.page->connect();
    pair.panel->connect();
    pair.pump();
    ASSERT_TRUE(pair.page_up && pair.panel_up);

    dcep::Open open{dcep::UNORDERED | dcep::PARTIAL_RELIABLE_REXMIT, 0, 0, "state", ""};
    ASSERT_TRUE(pair.page->send(1, dcep::PPID_CONTROL, dcep::write_open(open), false));
    pair.pump();
    ASSERT_EQ(1u, pair.panel_got.size());
    EXPECT_EQ(1, pair.panel_got[0].stream);
    EXPECT_EQ(dcep::PPID_CONTROL, pair.panel_got[0].ppid);
    auto read = dcep::read_open(pair.panel_got[0].message);
    ASSERT_TRUE(read && read->is_newest_state());

    ASSERT_TRUE(pair.panel->send(1, dcep::PPID_CONTROL, dcep::write_ack(), false));
    pair.pump();
    ASSERT_EQ(1u, pair.page_got.size());
    EXPECT_EQ(dcep::write_ack(), pair.page_got[0].message);

    ASSERT_TRUE(pair.page->send(1, dcep::PPID_BINARY, numbered_state(7, 99), true));
    pair.pump();
    ASSERT_EQ(2u, pair.panel_got.size());
    EXPECT_EQ(dcep::PPID_BINARY, pair.panel_got[1].ppid);
    auto decoded = channel::decode(pair.panel_got[1].message);
    ASSERT_TRUE(std::holds_alternative<channel::NumberedState>(decoded));
    EXPECT_EQ(7u, std::get<channel::NumberedState>(decoded).sequence);
    EXPECT_EQ(99, std::get<channel::NumberedState>(decoded).state.cells[0]);
}

// A state lost on the way is never sent again: the next one says it all,
// and nothing old arrives after it. SCTP sends a chunk again only once its
// retransmission time has passed by the clock, so this waits for real, well
// past the 200 ms the associations are given.
TEST(SctpAssociation, ALostStateIsNeverDeliveredLate)
{
    JoinedPair pair;
    pair.page->connect();
    pair.panel->connect();
    pair.pump();
    ASSERT_TRUE(pair.page_up && pair.panel_up);

    pair.drop_to_panel = true;
    ASSERT_TRUE(pair.page->send(1, dcep::PPID_BINARY, numbered_state(1, 10), true));
    pair.drop_to_panel = false;
    ASSERT_TRUE(pair.page->send(1, dcep::PPID_BINARY, numbered_state(2, 20), true));
    pair.pump();
    for (int step = 0; step < 30; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        channel::SctpAssociation::advance_timers(50);
        pair.pump();
    }
    ASSERT_EQ(1u, pair.panel_got.size());
    EXPECT_EQ(numbered_state(2, 20), pair.panel_got[0].message);
}

}  // namespace
