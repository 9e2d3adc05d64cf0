// The three parties of a cabinet meeting in the named block, each in its own
// process: the 32-bit host with deckgate, the 64-bit host with cardgate, and
// the feeder, plus this test, which holds the block open and looks into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "child_process.h"
#include "feeder_block.h"
#include "sample_cards.h"
#include "scratch_directory.h"
#include "text.h"

namespace {

const std::wstring FEEDER = this_tree(L"kestrova-feeder.exe");

bool bytes_equal(const uint8_t *bytes, size_t count, uint8_t value)
{
    return std::all_of(bytes, bytes + count, [&](const uint8_t &b) { return load_block_byte(b) == value; });
}

// Every byte that the feeder writes and the plug-ins only read.
bool levels_all(const shared_block &block, uint8_t value)
{
    return bytes_equal(block.ir_blocked, SHARED_BLOCK_BEAMS, value) &&
           bytes_equal(block.slider_pressure, SHARED_BLOCK_SLIDER_CELLS, value) &&
           load_block_byte(block.test_pressed) == value && load_block_byte(block.service_pressed) == value &&
           load_block_byte(block.card_present) == value && load_block_byte(block.card_kind) == value &&
           bytes_equal(block.card_id, SHARED_BLOCK_CARD_ID_BYTES, value);
}

void set_levels(shared_block &block, uint8_t value)
{
    fill_block_bytes(block.ir_blocked, value);
    fill_block_bytes(block.slider_pressure, value);
    for (uint8_t *level : {&block.test_pressed, &block.service_pressed, &block.card_present, &block.card_kind}) {
        store_block_byte(*level, value);
    }
    fill_block_bytes(block.card_id, value);
}

class ThreeProcessTest : public testing::Test {
protected:
    void SetUp() override
    {
        host32_ = x86_tree(L"kestrova-host32.exe");
        x86_deckgate_ = utf8_from_wide(x86_tree(L"deckgate.dll"));
        ASSERT_FALSE(host32_.empty() || x86_deckgate_.empty())
            << "the 32-bit tree's kestrova-host32.exe and deckgate.dll are missing: build the x86 tree first";
        scratch_.write_settings("[aime]\naimeGen=1\n");
        scratch_.write_file("DEVICE/.keep", "");
    }

    // The game's 32-bit process with deckgate, passing LED bytes 0 to 95.
    void start_deckgate()
    {
        deckgate_ = std::make_unique<ChildProcess>(host32_, std::vector<std::string>{"--leds", "ramp", x86_deckgate_});
        ASSERT_TRUE(deckgate_->wait_for_output("ready\n")) << deckgate_->output() << deckgate_->errors();
    }

    // The game's 64-bit process with cardgate.
    void start_cardgate()
    {
        cardgate_ = std::make_unique<ChildProcess>(
            this_tree(L"kestrova-host64.exe"), std::vector<std::string>{utf8_from_wide(this_tree(L"cardgate.dll"))});
        ASSERT_TRUE(cardgate_->wait_for_output("ready\n")) << cardgate_->output() << cardgate_->errors();
    }

    static void feed(const std::vector<std::string> &words)
    {
        ProgramRun run = run_program(FEEDER, words);
        ASSERT_EQ(0, run.exit_code) << run.errors;
    }

    ScratchDirectory scratch_;
    FeederBlock block_;
    std::wstring host32_;
    std::string x86_deckgate_;
    std::unique_ptr<ChildProcess> deckgate_, cardgate_;
};

TEST_F(ThreeProcessTest, EachInitClearsTheBlockInTheOrderTheProcessesStart)
{
    block_.fill(0xA5);
    start_deckgate();
    // deckgate's init cleared all of it; its LED bytes may be back already.
    EXPECT_TRUE(levels_all(block_.block(), 0));
    EXPECT_EQ(0, load_block_byte(block_.block().coin_pending));
    EXPECT_EQ(0, load_block_byte(block_.block().card_scan_request));

    // Levels written now stay while deckgate runs, until cardgate's init.
    set_levels(block_.block(), 0x5A);
    Sleep(50);
    EXPECT_TRUE(levels_all(block_.block(), 0x5A));
    start_cardgate();
    EXPECT_TRUE(levels_all(block_.block(), 0));

    // Once both have started, nothing clears the block any more.
    feed({"test", "on"});
    ASSERT_TRUE(deckgate_->wait_for_output("test button: pressed\n")) << deckgate_->output();
    EXPECT_EQ(1, load_block_byte(block_.block().test_pressed));
}

TEST_F(ThreeProcessTest, LedBytesFromDeckgateReachTheFeeder)
{
    start_deckgate();
    start_cardgate();
    // cardgate's init wiped the LED bytes; deckgate's host passes them on every poll.
    for (int i = 0; i < 30000 && load_block_byte(block_.block().slider_leds[95]) != 95; ++i)
        Sleep(1);

    ProgramRun run = run_program(FEEDER, {"leds"});
    EXPECT_EQ(0, run.exit_code) << run.errors;
    EXPECT_EQ((std::vector<std::string>{
                  " 0: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                  "16: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F",
                  "32: 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F",
                  "48: 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F",
                  "64: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F",
                  "80: 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F",
              }),
              lines_of(run.output));
}

TEST_F(ThreeProcessTest, WhatTheFeederWritesReachesBothPlugins)
{
    start_deckgate();
    start_cardgate();
    enum Party { DECKGATE, CARDGATE };
    struct Step {
        std::vector<std::string> feeder;
        Party party;
        std::string seen;  // a line of that party's host
    } const steps[] = {
        {{"test", "on"}, DECKGATE, "test button: pressed"},
        {{"service", "on"}, DECKGATE, "service button: pressed"},
        {{"test", "off"}, DECKGATE, "test button: released"},
        {{"coin", "2"}, DECKGATE, "coins: 2"},
        // Beam 0 of the block is bit 1 of the game's beam byte, beam 5 bit 4.
        {{"ir", "0x21"}, DECKGATE, "ir beams: 0x12, bits 1 4 blocked"},
        {{"ir", "off"}, DECKGATE, "ir beams: none blocked"},
        {{"slide", "4=200", "5=100"}, DECKGATE, "slider: |    #=                          | 2 cells touched, max 200"},
        {{"slide", "off"}, DECKGATE, "slider: |                                | not touched"},
        {{"card", "aime", SAMPLE_AIME_ID_HEX}, CARDGATE, std::string("card: Aime ") + SAMPLE_AIME_ID_HEX},
        {{"card", "off"}, CARDGATE, "card: none"},
        {{"card", "felica", SAMPLE_FELICA_IDM_HEX}, CARDGATE, std::string("card: FeliCa IDm ") + SAMPLE_FELICA_IDM_HEX},
        {{"card", "off"}, CARDGATE, "card: none"},
    };
    for (const Step &step : steps) {
        std::string command;
        for (const std::string &word : step.feeder)
            command += " " + word;
        SCOPED_TRACE("kestrova-feeder" + command);
        feed(step.feeder);
        ChildProcess &host = step.party == DECKGATE ? *deckgate_ : *cardgate_;
        ASSERT_TRUE(host.wait_for_output(step.seen + "\n")) << host.output();
    }

    // A scan request makes cardgate generate an Aime ID into DEVICE\aime.txt
    // and report it once.
    feed({"scan"});
    ASSERT_TRUE(cardgate_->wait_for_output("card: Aime ")) << cardgate_->output();
    std::string aime_file = scratch_.read_file("DEVICE/aime.txt");
    ASSERT_GE(aime_file.size(), 20u);
    std::string id = aime_file.substr(0, 20);
    for (char &c : id)
        c = static_cast<char>(toupper(c));
    EXPECT_TRUE(cardgate_->wait_for_output(id + "\ncard: none\n")) << cardgate_->output();

    EXPECT_EQ(0, deckgate_->finish());
    EXPECT_NE(std::string::npos, deckgate_->output().find(" polls: 2 coins, ")) << deckgate_->output();
    EXPECT_EQ(0, cardgate_->finish());
}

}  // namespace
