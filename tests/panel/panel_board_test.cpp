// The panel's wire format to block bytes, and its release rules: what a page's
// frames write into the block, what they may not touch, and what is let go
// when a controller goes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "block_access.h"
#include "input_board.h"

namespace {

using Frame = std::vector<uint8_t>;

Frame state_frame(std::vector<std::pair<int, uint8_t>> cells, uint8_t beams = 0, uint8_t buttons = 0)
{
    Frame frame(wire::STATE_SIZE, 0);
    frame[0] = 0x01;
    for (auto [cell, pressure] : cells)
        frame[1 + cell] = pressure;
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

// A block filled with a marker, so any byte written shows. The board runs on
// a clock the test moves; send() lets 100 ms pass first, so frames sent one
// after another are far enough apart that no minimum level holds them back.
class BoardTest : public testing::Test {
protected:
    void SetUp() override { std::memset(&block_, 0xEE, sizeof block_); }

    FrameOutcome send(SourceId source, const Frame &frame)
    {
        pass(std::chrono::milliseconds(100));
        return apply_page_frame(board_, source, frame);
    }
    void pass(BoardClock::duration span)
    {
        now_ += span;
        board_.settle();
    }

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
    BoardClock::time_point now_ = BoardClock::time_point{} + std::chrono::hours(1);
    InputBoard board_{block_, [this] { return now_; }};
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
    block_.coin_pending = block_.card_scan_request = 0;  // the game took the marker's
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

    pass(std::chrono::milliseconds(100));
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
    for (size_t i = 0; i < CELL_COUNT; ++i)
        EXPECT_EQ(0, block_.slider_pressure[i]) << "cell " << i;
    for (size_t k = 0; k < BEAM_COUNT; ++k)
        EXPECT_EQ(0, block_.ir_blocked[k]) << "beam " << k;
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
    for (size_t i = 0; i < CELL_COUNT; ++i)
        EXPECT_EQ(0, block_.slider_pressure[i]) << "cell " << i;
}

}  // namespace

// The game's side of the block, sampled on the board's clock: the slider
// thread reads the cells every millisecond, the game's poll the beams and
// buttons every 16 ms. Each counts the presses it saw (off to on).
struct GameWatch {
    BoardClock::duration period;
    BoardClock::time_point next_look{};
    bool was_on = false;
    int presses = 0;
    void look(BoardClock::time_point now, bool on)
    {
        if (now < next_look) return;
        next_look = now + period;
        if (on && !was_on) ++presses;
        was_on = on;
    }
};

class PacedBoardTest : public BoardTest {
protected:
    // Runs the clock on for `span` in 0.1 ms steps, the watch looking at each.
    void play(BoardClock::duration span, GameWatch &watch, const uint8_t &level)
    {
        for (auto end = now_ + span; now_ < end;) {
            pass(std::chrono::microseconds(100));
            watch.look(now_, level != 0);
        }
    }
    FrameOutcome send_now(SourceId source, const Frame &frame) { return apply_page_frame(board_, source, frame); }
};

// Taps whose press and release reach the panel together (one read of a
// delayed TCP segment) each reach the game, for cells and for beams and
// buttons, as many as fit in NEWEST_SHOWN_WITHIN; a longer burst keeps
// those and still ends in its newest state within that bound.
TEST_F(PacedBoardTest, TapsArrivingTogetherAreSeenAndTheLastComesWithinTheBound)
{
    struct Case {
        const char *name;
        Frame pressed;
        const uint8_t &level;
        BoardClock::duration poll;
        int taps;
        int seen;
    } cases[] = {
        {"cell 7 (slider thread, 1 ms)", state_frame({{7, 200}}), block_.slider_pressure[7],
         std::chrono::milliseconds(1), 1, 1},
        // Ten taps are 19 changes after the first press: 95 ms of minimums.
        {"cell 7 (slider thread, 1 ms)", state_frame({{7, 200}}), block_.slider_pressure[7],
         std::chrono::milliseconds(1), 10, 10},
        {"beam 3 (game poll, 16 ms)", state_frame({}, 0x08), block_.ir_blocked[3], std::chrono::milliseconds(16), 2, 2},
        // Ten taps would be 380 ms late at the end: three fit.
        {"beam 3 (game poll, 16 ms)", state_frame({}, 0x08), block_.ir_blocked[3], std::chrono::milliseconds(16), 10,
         3},
        {"service (game poll, 16 ms)", state_frame({}, 0, 0x02), block_.service_pressed, std::chrono::milliseconds(16),
         10, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.taps) + " taps");
        SourceId page = board_.add_source();
        pass(std::chrono::seconds(1));
        for (int i = 0; i < c.taps; ++i) {
            send_now(page, c.pressed);
            send_now(page, state_frame({}));
        }
        GameWatch game{c.poll};
        play(NEWEST_SHOWN_WITHIN, game, c.level);
        EXPECT_EQ(0, c.level) << "the last state, released, within the bound";
        play(std::chrono::seconds(1), game, c.level);
        EXPECT_EQ(c.seen, game.presses);
        board_.remove_source(page);
    }
}

// After a long burst (a page alternating everything at 950 frames a second)
// its final state is in the block within the bound, not after the queue.
TEST_F(PacedBoardTest, AfterABurstTheNewestStateComesWithinTheBound)
{
    SourceId page = board_.add_source();
    std::vector<std::pair<int, uint8_t>> all_cells;
    for (int cell = 0; cell < 32; ++cell)
        all_cells.push_back({cell, 200});
    for (int i = 0; i < 950; ++i) {
        send_now(page, i % 2 ? state_frame({}) : state_frame(all_cells, 0x3F));
        pass(std::chrono::microseconds(1053));
    }
    send_now(page, state_frame({{5, 90}}, 0x04));
    for (auto end = now_ + NEWEST_SHOWN_WITHIN; now_ < end;)
        pass(std::chrono::microseconds(100));
    ControlLevels expected;
    expected.cells[5] = 90;
    expected.beams[2] = true;
    EXPECT_EQ(expected, board_.combined());
    EXPECT_EQ(0, block_.slider_pressure[4]);
    EXPECT_EQ(90, block_.slider_pressure[5]);
    EXPECT_EQ(1, block_.ir_blocked[2]);
    EXPECT_EQ(0, block_.ir_blocked[3]);
}

// Leaving, or letting go (the N key, the silence release, any close), writes
// the source's releases at once and drops what of it waited; another
// source's waiting taps still play.
TEST_F(PacedBoardTest, ALeavingSourceIsReleasedAtOnceAndLeavesNothingWaiting)
{
    for (bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed (left)" : "released (silent, N key)");
        SourceId leaving = board_.add_source(), staying = board_.add_source();
        pass(std::chrono::seconds(1));
        for (int i = 0; i < 10; ++i) {
            send_now(leaving, state_frame({{7, 200}}, 0x08));
            send_now(leaving, state_frame({}));
            send_now(staying, state_frame({{9, 100}}));
            send_now(staying, state_frame({}));
        }
        ASSERT_EQ(200, block_.slider_pressure[7]);
        ASSERT_EQ(1, block_.ir_blocked[3]);
        if (removed) {
            board_.remove_source(leaving);
        } else {
            board_.release(leaving);
        }
        EXPECT_EQ(0, block_.slider_pressure[7]);
        EXPECT_EQ(0, block_.ir_blocked[3]);
        GameWatch cell7{std::chrono::milliseconds(1)}, beam3{std::chrono::milliseconds(16)},
            cell9{std::chrono::milliseconds(1)};
        for (auto end = now_ + std::chrono::milliseconds(300); now_ < end;) {
            pass(std::chrono::microseconds(100));
            cell7.look(now_, block_.slider_pressure[7] != 0);
            beam3.look(now_, block_.ir_blocked[3] != 0);
            cell9.look(now_, block_.slider_pressure[9] != 0);
        }
        EXPECT_EQ(0, cell7.presses + beam3.presses) << "a change of the source that left";
        EXPECT_EQ(10, cell9.presses) << "each of the other source's taps";
        board_.remove_source(leaving);
        board_.remove_source(staying);
    }
}

// A tap longer than the minimum is written as it comes: no press or release
// waits, and a pressure change while held is written at once; a shorter
// one's release waits for exactly the rest of its minimum.
TEST_F(PacedBoardTest, OrdinaryPlayIsNotDelayed)
{
    SourceId page = board_.add_source();
    send_now(page, state_frame({{4, 100}}, 0x01));
    EXPECT_EQ(100, block_.slider_pressure[4]);
    EXPECT_EQ(1, block_.ir_blocked[0]);
    pass(std::chrono::milliseconds(1));
    send_now(page, state_frame({{4, 180}}, 0x01));
    EXPECT_EQ(180, block_.slider_pressure[4]) << "a pressure change is no new press";
    pass(CELL_MIN_LEVEL);
    send_now(page, state_frame({}));
    EXPECT_EQ(0, block_.slider_pressure[4]) << "the cell stood its minimum";
    EXPECT_EQ(1, block_.ir_blocked[0]) << "the beam has not";
    pass(BUTTON_MIN_LEVEL - CELL_MIN_LEVEL - std::chrono::milliseconds(2));  // 1 ms short of it
    EXPECT_EQ(1, block_.ir_blocked[0]);
    pass(std::chrono::milliseconds(1));
    EXPECT_EQ(0, block_.ir_blocked[0]) << "the beam's release, once its minimum passed";

    // A release held back by the minimum is written when the panel stops.
    send_now(page, state_frame({{9, 50}}));
    send_now(page, state_frame({}));
    EXPECT_EQ(50, block_.slider_pressure[9]);
    board_.flush();
    EXPECT_EQ(0, block_.slider_pressure[9]);
}

TEST_F(PacedBoardTest, RepeatedStatesWriteNothing)
{
    SourceId page = board_.add_source();
    EXPECT_EQ(FrameOutcome::applied, send(page, state_frame({{2, 90}})).kind);
    std::memset(&block_, 0xEE, sizeof block_);
    EXPECT_EQ(FrameOutcome::repeated, send(page, state_frame({{2, 90}})).kind);
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(FrameOutcome::applied, send(page, state_frame({{2, 91}})).kind);
}

// The game takes a coin (or scan) by writing 0 back, once a frame.
TEST_F(PacedBoardTest, CoinsAndScansAreCountedOutOneAtATime)
{
    for (bool coins : {true, false}) {
        SCOPED_TRACE(coins ? "coins" : "scans");
        uint8_t &one_shot = coins ? block_.coin_pending : block_.card_scan_request;
        one_shot = 0;
        SourceId page = board_.add_source();
        for (int i = 0; i < 8; ++i)
            send_now(page, {static_cast<uint8_t>(coins ? 0x02 : 0x05)});
        int taken = 0;
        for (int frame = 0; frame < 60; ++frame) {
            pass(std::chrono::microseconds(16667));
            if (one_shot != 0) {
                one_shot = 0;
                ++taken;
            }
        }
        EXPECT_EQ(8, taken);
        board_.remove_source(page);
    }
}

// A game that takes nothing: the coin is withdrawn after a few seconds with
// the rest owed, and said; one that another feeder posted is left alone.
TEST_F(PacedBoardTest, CoinsNotTakenAreWithdrawn)
{
    std::vector<std::string> notices;
    board_.on_notice([&](const std::string &line) { notices.push_back(line); });
    SourceId page = board_.add_source();
    for (uint8_t feeder_coin : {0, 1}) {
        SCOPED_TRACE(feeder_coin ? "a feeder's coin pending" : "nothing pending");
        notices.clear();
        block_.coin_pending = feeder_coin;
        send_now(page, {0x02});
        send_now(page, {0x02});
        send_now(page, {0x02});
        EXPECT_EQ(1, block_.coin_pending);
        pass(ONE_SHOT_WITHDRAW_AFTER - std::chrono::milliseconds(1));
        EXPECT_EQ(3u, board_.coins_owed());
        pass(std::chrono::milliseconds(1));
        EXPECT_EQ(0u, board_.coins_owed());
        EXPECT_EQ(feeder_coin, block_.coin_pending);
        ASSERT_EQ(1u, notices.size());
        EXPECT_NE(std::string::npos, notices[0].find("withdrew 3 coins")) << notices[0];
    }
}

// A controller closed for misbehaving loses the coins and scans the game has
// not taken, the posted one too; another's stay owed, and one that left
// normally keeps its own.
TEST_F(PacedBoardTest, OneSourcesOneShotsCanBeWithdrawn)
{
    block_.coin_pending = block_.card_scan_request = 0;
    SourceId flooder = board_.add_source(), player = board_.add_source(), leaver = board_.add_source();
    for (int i = 0; i < 5; ++i)
        send_now(flooder, {0x02});
    send_now(player, {0x02});
    send_now(flooder, {0x02});
    send_now(leaver, {0x02});
    send_now(flooder, {0x05});
    send_now(player, {0x05});
    ASSERT_EQ(1, block_.coin_pending) << "the flooder's first, posted";
    board_.remove_source(leaver);
    Withdrawn withdrawn = board_.withdraw_one_shots(flooder);
    EXPECT_EQ(6u, withdrawn.coins);
    EXPECT_EQ(1u, withdrawn.scans);
    EXPECT_EQ(0, block_.coin_pending) << "the posted one taken back";
    board_.remove_source(flooder);
    int coins = 0, scans = 0;
    for (int frame = 0; frame < 60; ++frame) {
        pass(std::chrono::microseconds(16667));
        coins += take_one_shot(block_.coin_pending);
        scans += take_one_shot(block_.card_scan_request);
    }
    EXPECT_EQ(2, coins) << "the player's and the leaver's";
    EXPECT_EQ(1, scans) << "the player's";
    EXPECT_EQ(0u, board_.withdraw_one_shots(player).coins) << "all taken";
}
