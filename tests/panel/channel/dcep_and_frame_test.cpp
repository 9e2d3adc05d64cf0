#include <gtest/gtest.h>

#include "channel_frame.h"
#include "dcep_message.h"
#include "newest_state_gate.h"

namespace {

TEST(DcepMessage, ReadsTheOpenOfANewestStateChannel)
{
    dcep::Open open{dcep::UNORDERED | dcep::PARTIAL_RELIABLE_REXMIT, 256, 0, "state", ""};
    auto message = dcep::write_open(open);
    ASSERT_EQ((std::vector<uint8_t>{0x03, 0x81, 0x01, 0x00, 0, 0, 0, 0, 0, 5, 0, 0, 's', 't', 'a', 't', 'e'}), message);
    auto read = dcep::read_open(message);
    ASSERT_TRUE(read);
    EXPECT_EQ(open, *read);
    EXPECT_TRUE(read->is_newest_state());

    open.channel_type = dcep::RELIABLE;
    auto reliable = dcep::read_open(dcep::write_open(open));
    ASSERT_TRUE(reliable);
    EXPECT_FALSE(reliable->is_newest_state());
    EXPECT_EQ(std::vector<uint8_t>{0x02}, dcep::write_ack());
}

TEST(DcepMessage, RefusesOpensWhoseFieldsDoNotAddUp)
{
    const std::vector<uint8_t> good{0x03, 0x81, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 'a', 'b'};
    ASSERT_TRUE(dcep::read_open(good));
    auto with = [&](size_t at, uint8_t value) {
        auto changed = good;
        changed[at] = value;
        return changed;
    };
    const std::vector<uint8_t> cases[] = {
        {},
        {0x03},
        std::vector<uint8_t>(good.begin(), good.end() - 1),
        [&] {
            auto longer = good;
            longer.push_back('c');
            return longer;
        }(),
        with(0, 0x02),                               // an ACK is no OPEN
        with(1, 0x03),                               // no such channel type
        with(9, 2),                                  // label longer than the message
        with(11, 0),                                 // lengths short of the message
        {0x03, 0x00, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0},  // reliable with a reliability parameter
    };
    for (const auto &message : cases) {
        EXPECT_FALSE(dcep::read_open(message)) << message.size() << " bytes";
    }
}

TEST(ChannelFrame, CarriesTheStateFrameWithItsNumber)
{
    std::array<uint8_t, wire::STATE_SIZE> state{static_cast<uint8_t>(wire::PageMessage::state)};
    state[1 + 3] = 200;
    state[1 + CELL_COUNT] = 0x21;
    state[2 + CELL_COUNT] = wire::SERVICE_BIT;
    auto frame = channel::encode(0x01020304, state);
    EXPECT_EQ(channel::CHANNEL_STATE, frame[0]);
    EXPECT_EQ(0x01, frame[1]);
    EXPECT_EQ(0x04, frame[4]);
    auto decoded = channel::decode(frame);
    auto *numbered = std::get_if<channel::NumberedState>(&decoded);
    ASSERT_TRUE(numbered);
    EXPECT_EQ(0x01020304u, numbered->sequence);
    EXPECT_EQ(200, numbered->state.cells[3]);
    EXPECT_TRUE(numbered->state.beams[0] && numbered->state.beams[5] && !numbered->state.beams[1]);
    EXPECT_TRUE(numbered->state.service && !numbered->state.test);

    // The state's own rules hold on the channel too, and so does its size.
    auto bad_beams = frame;
    bad_beams[5 + CELL_COUNT] = 0x40;
    EXPECT_TRUE(std::holds_alternative<wire::Malformed>(channel::decode(bad_beams)));
    EXPECT_TRUE(std::holds_alternative<wire::Malformed>(channel::decode(std::span(frame).first(frame.size() - 1))));
    auto other_type = frame;
    other_type[0] = static_cast<uint8_t>(wire::PageMessage::state);
    EXPECT_TRUE(std::holds_alternative<wire::Malformed>(channel::decode(other_type)));
}

TEST(NewestStateGate, TakesOnlyNewerStatesAcrossTheWrap)
{
    channel::NewestStateGate gate;
    auto now = channel::NewestStateGate::Clock::time_point{} + std::chrono::seconds(1);
    const struct {
        uint32_t sequence;
        bool taken;
    } steps[] = {{0xFFFFFFFE, true}, {0xFFFFFFFE, false}, {0xFFFFFFFD, false}, {0xFFFFFFFF, true},
                 {0, true},          {2, true},           {1, false},          {0x80000003, false}};
    for (const auto &step : steps) {
        EXPECT_EQ(step.taken, gate.take(step.sequence, true, now)) << step.sequence;
    }
}

TEST(NewestStateGate, ReleasesOnceAfterAStallWhileHolding)
{
    using namespace std::chrono_literals;
    channel::NewestStateGate gate;
    auto start = channel::NewestStateGate::Clock::time_point{} + 1s;
    EXPECT_FALSE(gate.stalled(start + 1s));  // nothing taken yet: nothing held

    gate.take(1, false, start);
    EXPECT_FALSE(gate.stalled(start + 1s));  // nothing held: silence is no stall

    gate.take(2, true, start + 1s);
    EXPECT_FALSE(gate.stalled(start + 1s + channel::STALL_MS - 1ms));
    EXPECT_TRUE(gate.stalled(start + 1s + channel::STALL_MS));
    EXPECT_FALSE(gate.stalled(start + 2s));  // released once

    EXPECT_TRUE(gate.take(3, true, start + 3s));  // the page's state is taken again
    EXPECT_TRUE(gate.stalled(start + 3s + channel::STALL_MS));
}

}  // namespace
