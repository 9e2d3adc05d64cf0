// The panel's wire format to block bytes, and its release rules: what a page's
// frames write into the block, what they may not touch, and what is let go
// when a controller goes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "input_board.h"

namespace {

using Frame = std::vector<uint8_t>;

Frame state_frame(std::vector<std::pair<int, uint8_t>> cells, uint8_t beams = 0, uint8_t buttons = 0)
{
    Frame frame(wire::STATE_SIZE, 0);
    frame[0] = 0x01;
    for (auto [cell, pressure] : cells) frame[1 + cell] = pressure;
    frame[1 + CELL_COUNT] = beams;
    frame[2 + CELL_COUNT] = buttons;
    return frame;
}

Frame card_frame(uint8_t kind, std::array<uint8_t, 10> id)
{
    Frame frame{0x03, kind};
    frame.insert(frame.end(), id.begin(), id.end());
    return frame;
}

// A block filled with a marker, so any byte written shows.
class BoardTest : public testing::Test {
protected:
    void SetUp() override { std::memset(&block_, 0xEE, sizeof block_); }

    FrameOutcome send(SourceId source, const Frame &frame) { return apply_page_frame(board_, source, frame); }

    // Byte offsets that no longer hold the marker.
    std::vector<size_t> written() const
    {
        std::vector<size_t> offsets;
        auto bytes = reinterpret_cast<const uint8_t *>(&block_);
        for (size_t i = 0; i < sizeof block_; ++i) {
            if (bytes[i] != 0xEE) offsets.push_back(i);
        }
        return offsets;
    }

    shared_block block_;
    InputBoard board_{block_};
};

TEST_F(BoardTest, StateFrameWritesCellsBeamsAndButtonsOnly)
{
    SourceId page = board_.add_source();
    ASSERT_EQ(FrameOutcome::applied, send(page, state_frame({{0, 10}, {31, 255}}, 0x05, 0x03)).kind);
    EXPECT_EQ(10, block_.slider_pressure[0]);
    EXPECT_EQ(255, block_.slider_pressure[31]);
    EXPECT_EQ(1, block_.ir_blocked[0]);
    EXPECT_EQ(1, block_.ir_blocked[2]);
    EXPECT_EQ(1, block_.test_pressed);
    EXPECT_EQ(1, block_.service_pressed);
    // Only the fields that changed from nothing: cells 0 and 31, beams 0 and 2, the buttons.
    EXPECT_EQ((std::vector<size_t>{0, 2, 6, 37, 134, 135}), written());
}

TEST_F(BoardTest, OneShotsAndCards)
{
    SourceId page = board_.add_source();
    send(page, {0x02});
    EXPECT_EQ(1, block_.coin_pending);
    send(page, {0x05});
    EXPECT_EQ(1, block_.card_scan_request);

    send(page, card_frame(CARD_KIND_AIME, {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45, 0x67, 0x89}));
    EXPECT_EQ(1, block_.card_present);
    EXPECT_EQ(CARD_KIND_AIME, block_.card_kind);
    EXPECT_EQ(0x89, block_.card_id[9]);

    // A FeliCa IDm is 8 bytes: the last two of the field are written 0.
    send(page, card_frame(CARD_KIND_FELICA, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(CARD_KIND_FELICA, block_.card_kind);
    EXPECT_EQ(8, block_.card_id[7]);
    EXPECT_EQ(0, block_.card_id[8]);
    EXPECT_EQ(0, block_.card_id[9]);

    send(page, {0x04});
    EXPECT_EQ(0, block_.card_present);
}

TEST_F(BoardTest, BadFramesAreRefusedAndWriteNothing)
{
    SourceId page = board_.add_source();
    struct Case {
        const char *what;
        Frame frame;
        FrameOutcome::Kind kind;
        const char *reason;
    };
    Frame long_state = state_frame({{1, 9}});
    long_state.push_back(0);
    const Case cases[] = {
        {"empty", {}, FrameOutcome::malformed, "empty message"},
        {"short state", {0x01, 5, 5}, FrameOutcome::malformed, "message type 0x01 has 35 bytes, got 3"},
        {"long state", long_state, FrameOutcome::malformed, "message type 0x01 has 35 bytes, got 36"},
        {"beam 6", state_frame({{1, 9}}, 0x40), FrameOutcome::malformed, "beam mask 0x40 names beams beyond beam 5"},
        {"button bit 2", state_frame({{1, 9}}, 0, 0x04), FrameOutcome::malformed,
         "button mask 0x04 names buttons beyond test and service"},
        {"card kind 2", card_frame(2, {}), FrameOutcome::malformed, "card kind 2 is neither Aime (0) nor FeliCa (1)"},
        {"short card", {0x03, 0, 1, 2}, FrameOutcome::malformed, "message type 0x03 has 12 bytes, got 4"},
        {"coin with a payload", {0x02, 1}, FrameOutcome::malformed, "message type 0x02 has 1 bytes, got 2"},
        {"unknown type", {0x7E, 1, 2}, FrameOutcome::unknown_type, ""},
        {"panel's own type", {0x81}, FrameOutcome::unknown_type, ""},
    };
    for (const Case &c : cases) {
        FrameOutcome outcome = send(page, c.frame);
        EXPECT_EQ(c.kind, outcome.kind) << c.what;
        EXPECT_EQ(c.reason, outcome.close_reason) << c.what;
    }
    EXPECT_TRUE(written().empty()) << "a refused frame wrote into the block";
}

TEST_F(BoardTest, HeartbeatIsEchoedAndWritesNothing)
{
    SourceId page = board_.add_source();
    FrameOutcome outcome = send(page, {0x06, 1, 2, 3, 4});
    ASSERT_EQ(FrameOutcome::heartbeat_received, outcome.kind);
    EXPECT_EQ((std::array<uint8_t, 5>{0x86, 1, 2, 3, 4}), wire::encode_heartbeat_echo(outcome.heartbeat));
    EXPECT_TRUE(written().empty());
}

TEST_F(BoardTest, ControllersCombineAndEachReleasesOnlyItsOwn)
{
    SourceId first = board_.add_source();
    SourceId second = board_.add_source();
    send(first, state_frame({{3, 100}}, 0x01, 0x01));
    send(second, state_frame({{3, 200}, {9, 50}}, 0x02));
    EXPECT_EQ(200, block_.slider_pressure[3]) << "a cell takes the highest pressure";
    EXPECT_EQ(50, block_.slider_pressure[9]);
    EXPECT_EQ(1, block_.ir_blocked[0]);
    EXPECT_EQ(1, block_.ir_blocked[1]);

    board_.remove_source(second);  // disconnected or silent
    EXPECT_EQ(100, block_.slider_pressure[3]);
    EXPECT_EQ(0, block_.slider_pressure[9]);
    EXPECT_EQ(1, block_.ir_blocked[0]);
    EXPECT_EQ(0, block_.ir_blocked[1]);
    EXPECT_EQ(1, block_.test_pressed);
}

TEST_F(BoardTest, ReleaseAndRemovalLetGoOfEverything)
{
    for (bool by_release_message : {true, false}) {
        SCOPED_TRACE(by_release_message ? "release message (page hidden)" : "source removed (gone)");
        SourceId page = board_.add_source();
        send(page, state_frame({{0, 1}, {17, 2}, {31, 3}}, 0x3F, 0x03));
        send(page, card_frame(CARD_KIND_AIME, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
        if (by_release_message) {
            send(page, {0x07});
        } else {
            board_.remove_source(page);
        }
        // Every byte the page ever set now reads 0 (the rest still holds the marker).
        auto bytes = reinterpret_cast<const uint8_t *>(&block_);
        for (size_t offset : written()) {
            if (offset != offsetof(shared_block, card_kind) && (offset < 140 || offset >= 150)) {
                EXPECT_EQ(0, bytes[offset]) << "offset " << offset;
            }
        }
        EXPECT_EQ(0, block_.slider_pressure[17]);
        EXPECT_EQ(0, block_.ir_blocked[5]);
        EXPECT_EQ(0, block_.test_pressed);
        EXPECT_EQ(0, block_.service_pressed);
        EXPECT_EQ(0, block_.card_present);
        board_.remove_source(page);
    }
}

TEST_F(BoardTest, NewestCardWinsAndTheOtherReturnsWhenItGoes)
{
    SourceId first = board_.add_source();
    SourceId second = board_.add_source();
    send(first, card_frame(CARD_KIND_AIME, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    send(second, card_frame(CARD_KIND_FELICA, {2, 2, 2, 2, 2, 2, 2, 2, 0, 0}));
    EXPECT_EQ(CARD_KIND_FELICA, block_.card_kind);
    board_.remove_source(second);
    EXPECT_EQ(1, block_.card_present);
    EXPECT_EQ(CARD_KIND_AIME, block_.card_kind);
    EXPECT_EQ(1, block_.card_id[9]);
}

TEST_F(BoardTest, LevelsClearedByAPluginStartAreWrittenAgain)
{
    SourceId page = board_.add_source();
    send(page, state_frame({{4, 77}}, 0x01));
    send(page, card_frame(CARD_KIND_AIME, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
    std::memset(&block_, 0, sizeof block_);  // a plug-in's init clears the whole block
    block_.slider_leds[0] = 42;
    board_.restore_lost_levels();
    EXPECT_EQ(77, block_.slider_pressure[4]);
    EXPECT_EQ(1, block_.ir_blocked[0]);
    EXPECT_EQ(1, block_.card_present);
    EXPECT_EQ(5, block_.card_id[0]);
    EXPECT_EQ(0, block_.coin_pending) << "a one-shot is never repeated";
    EXPECT_EQ(42, block_.slider_leds[0]);
}

// A feeder killed with everything held leaves the marker in every level byte.
TEST_F(BoardTest, TakingOverReleasesWhatADeadFeederLeftHeld)
{
    board_.take_over();
    for (size_t i = 0; i < CELL_COUNT; ++i) EXPECT_EQ(0, block_.slider_pressure[i]) << "cell " << i;
    for (size_t k = 0; k < BEAM_COUNT; ++k) EXPECT_EQ(0, block_.ir_blocked[k]) << "beam " << k;
    EXPECT_EQ(0, block_.test_pressed);
    EXPECT_EQ(0, block_.service_pressed);
    EXPECT_EQ(0, block_.card_present);
    // The levels and nothing else: no LED, one-shot, or card kind and ID.
    size_t levels = CELL_COUNT + BEAM_COUNT + 3;
    EXPECT_EQ(levels, written().size());
    EXPECT_EQ(0xEE, block_.slider_leds[0]);
    EXPECT_EQ(0xEE, block_.coin_pending);
    EXPECT_EQ(0xEE, block_.card_id[0]);

    // A press and a lift afterwards leave every cell released, not only the one pressed.
    SourceId page = board_.add_source();
    send(page, state_frame({{0, 200}}));
    send(page, state_frame({}));
    for (size_t i = 0; i < CELL_COUNT; ++i) EXPECT_EQ(0, block_.slider_pressure[i]) << "cell " << i;
}

}  // namespace
