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
    auto frame = channel::encode(0x01020304, 0xA0B0C0D0, state);
    EXPECT_EQ(channel::CHANNEL_STATE, frame[0]);
    EXPECT_EQ(0x01, frame[1]);
    EXPECT_EQ(0x04, frame[4]);
    EXPECT_EQ(0xA0, frame[5]);
    auto decoded = channel::decode(frame);
    auto *numbered = std::get_if<channel::NumberedState>(&decoded);
    ASSERT_TRUE(numbered);
    EXPECT_EQ(0x01020304u, numbered->sequence);
    EXPECT_EQ(0xA0B0C0D0u, numbered->page_ms);
    EXPECT_EQ(200, numbered->state.cells[3]);
    EXPECT_TRUE(numbered->state.beams[0] && numbered->state.beams[5] && !numbered->state.beams[1]);
    EXPECT_TRUE(numbered->state.service && !numbered->state.test);

    // The state's own rules hold on the channel too, and so does its size.
    auto bad_beams = frame;
    bad_beams[channel::CHANNEL_STATE_HEADER + CELL_COUNT] = 0x40;
    EXPECT_TRUE(std::holds_alternative<wire::Malformed>(channel::decode(bad_beams)));
    EXPECT_TRUE(std::holds_alternative<wire::Malformed>(channel::decode(std::span(frame).first(frame.size() - 1))));
    auto other_type = frame;
    other_type[0] = static_cast<uint8_t>(wire::PageMessage::state);
    EXPECT_TRUE(std::holds_alternative<wire::Malformed>(channel::decode(other_type)));
}

using Verdict = channel::NewestStateGate::Verdict;
using namespace std::chrono_literals;
const channel::NewestStateGate::Instant START = 1000s;

// A page whose clock reads `page_ms` at START.
uint32_t page_clock(channel::NewestStateGate::Instant at, uint32_t offset_ms = 12345)
{
    return offset_ms + static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(at - START).count());
}

TEST(NewestStateGate, TakesOnlyNewerStatesAcrossTheWrap)
{
    channel::NewestStateGate gate;
    const struct {
        uint32_t sequence;
        Verdict verdict;
    } steps[] = {{0xFFFFFFFE, Verdict::taken},
                 {0xFFFFFFFE, Verdict::not_newer},
                 {0xFFFFFFFD, Verdict::not_newer},
                 {0xFFFFFFFF, Verdict::taken},
                 {0, Verdict::taken},
                 {2, Verdict::taken},
                 {1, Verdict::not_newer},
                 {0x80000003, Verdict::not_newer}};
    auto now = START;
    for (const auto &step : steps) {
        now += 8ms;
        EXPECT_EQ(step.verdict, gate.take(step.sequence, page_clock(now), true, now)) << step.sequence;
    }
}

// States that waited out a stall in the browser come long after the page
// sent them: none is taken, however new its number, and the page's state
// of now is.
TEST(NewestStateGate, DropsWhatWaitedOutAStall)
{
    channel::NewestStateGate gate;
    auto now = START;
    for (uint32_t sequence = 1; sequence <= 10; ++sequence) {
        now += 8ms;
        // A few ms of jitter is no staleness.
        EXPECT_EQ(Verdict::taken, gate.take(sequence, page_clock(now - (sequence % 3) * 4ms), true, now));
    }
    auto stall_began = now;
    now += 1000ms;  // the network is back: the queue of the stall comes first
    for (uint32_t sequence = 11; sequence <= 20; ++sequence) {
        auto sent = stall_began + (sequence - 10) * 8ms;
        EXPECT_EQ(Verdict::stale, gate.take(sequence, page_clock(sent), true, now)) << sequence;
    }
    EXPECT_EQ(Verdict::taken, gate.take(150, page_clock(now), true, now));

    // Clocks that drift apart by 1 ms over 10 s do not make fresh states stale.
    for (int step = 1; step <= 600; ++step) {
        now += 100ms;
        auto drifted = now - std::chrono::milliseconds(step / 100);
        ASSERT_EQ(Verdict::taken, gate.take(150 + step, page_clock(drifted), true, now)) << step;
    }
}

TEST(NewestStateGate, ReleasesOnceAfterAStallWhileHolding)
{
    channel::NewestStateGate gate;
    EXPECT_FALSE(gate.stalled(START + 1s));  // nothing taken yet: nothing held

    gate.take(1, page_clock(START), false, START);
    EXPECT_FALSE(gate.stalled(START + 1s));  // nothing held: silence is no stall

    gate.take(2, page_clock(START + 1s), true, START + 1s);
    EXPECT_FALSE(gate.stalled(START + 1s + channel::STALL_MS - 1ms));
    EXPECT_TRUE(gate.stalled(START + 1s + channel::STALL_MS));
    EXPECT_FALSE(gate.stalled(START + 2s));  // released once

    EXPECT_EQ(Verdict::taken, gate.take(3, page_clock(START + 3s), true, START + 3s));  // taken again
    EXPECT_TRUE(gate.stalled(START + 3s + channel::STALL_MS));
}

}  // namespace
