// Campaigns: the block under fire. A feeder thread writes random bytes over
// the whole block as fast as it can while a host thread polls each plug-in
// and deckgate's slider thread runs. Whatever the bytes, the host sees only
// the bits its interfaces define, at most one coin per call, and no card ID
// that the block (or the ID file) did not hold.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "campaign.h"
#include "cardgate_host.h"
#include "deckgate_host.h"
#include "block_access.h"
#include "feeder_block.h"
#include "performance_clock.h"
#include "scratch_directory.h"

namespace {

using namespace std::chrono_literals;

// The feeder writes random bytes everywhere, but each card_id byte with its
// index in the low four bits,
// so a reported ID whose bytes do not carry their index did not come from
// the block. The ID file's bytes carry none.
bool carries_block_tags(const uint8_t *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if ((bytes[i] & 0x0F) != i) return false;
    }
    return true;
}
const CardgateHost::AimeId FILE_ID = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};

// Counts what the host threads saw against the rules, and keeps the first
// breach for the message.
struct Breaches {
    std::atomic<int> count{0};
    std::mutex mutex;
    std::string first;

    void add(const std::string &what)
    {
        if (count++ == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            first = what;
        }
    }
};

std::atomic<long long> slider_calls;
void count_slider_call(const uint8_t *)
{
    slider_calls++;
}

TEST(BlockUnderFire, PollsSeeOnlyDefinedBitsOneCoinPerCallAndNoCardTheBlockDidNotHold)
{
    ScratchDirectory scratch;
    scratch.write_file("DEVICE\\aime.txt", "F0F0F0F0F0F0F0F0F0F0\n");
    scratch.write_settings("[aime]\naimeGen=0\nfelicaGen=0\n");
    FeederBlock feeder;
    DeckgateHost deckgate;
    CardgateHost cardgate;
    deckgate.jvs_init();
    cardgate.init();
    slider_calls = 0;
    deckgate.slider_start(count_slider_call);

    Campaign campaign("block under fire", 20);
    std::atomic<bool> stop{false};
    std::atomic<long long> block_writes{0}, jvs_polls{0}, coins{0}, card_polls{0}, block_cards{0}, file_cards{0};
    Breaches breaches;

    std::thread feeder_thread([&] {
        std::mt19937 random(campaign.round_seed());
        while (!stop) {
            for (size_t offset = 0; offset < offsetof(shared_block, card_id); offset++) {
                feeder.set_byte(offset, uint8_t(random()));
            }
            // Kinds 0 and 1 often enough that cards are reported at all.
            if (random() % 4 != 0) store_block_byte(feeder.block().card_kind, uint8_t(random() % 3));
            for (int i = 0; i < SHARED_BLOCK_CARD_ID_BYTES; i++) {
                store_block_byte(feeder.block().card_id[i], uint8_t((random() & 0xF0) | i));
            }
            block_writes++;
        }
    });

    std::thread deckgate_host([&] {
        std::mt19937 random(campaign.round_seed() + 1);
        uint16_t previous = deckgate.coins();
        uint8_t leds[96];
        while (!stop) {
            DeckgateHost::PollResult polled = deckgate.poll();
            if (polled.buttons & ~0x03) breaches.add("buttons " + std::to_string(polled.buttons));
            if (polled.ir & ~0x3F) breaches.add("beams " + std::to_string(polled.ir));
            uint16_t count = deckgate.coins();
            uint16_t added = uint16_t(count - previous);
            if (added > 1) breaches.add("coin count from " + std::to_string(previous) + " to " + std::to_string(count));
            coins += added;
            previous = count;
            for (uint8_t &led : leds)
                led = uint8_t(random());
            deckgate.slider_set_leds(leds);
            jvs_polls++;
        }
    });

    std::thread cardgate_host([&] {
        while (!stop) {
            HRESULT result = cardgate.poll(0);
            if (result != S_OK) breaches.add("poll result " + std::to_string(result));
            std::optional<CardgateHost::AimeId> aime = cardgate.aime_id();
            std::optional<uint64_t> felica = cardgate.felica_id();
            if (aime && felica) breaches.add("two IDs ready");
            if (aime) {
                if (*aime == FILE_ID) {
                    file_cards++;
                } else if (carries_block_tags(aime->data(), aime->size())) {
                    block_cards++;
                } else {
                    breaches.add("an Aime ID the block did not hold");
                }
            }
            if (felica) {
                uint8_t idm[8];
                for (int i = 0; i < 8; i++)
                    idm[i] = uint8_t(*felica >> (56 - 8 * i));
                if (carries_block_tags(idm, 8)) {
                    block_cards++;
                } else {
                    breaches.add("a FeliCa IDm the block did not hold");
                }
            }
            card_polls++;
        }
    });

    while (campaign.next_round())
        std::this_thread::sleep_for(10ms);
    stop = true;
    feeder_thread.join();
    deckgate_host.join();
    cardgate_host.join();
    deckgate.slider_stop();

    EXPECT_EQ(0, breaches.count) << "first: " << breaches.first;
    campaign.report(std::to_string(block_writes) + " block writes, " + std::to_string(jvs_polls) + " deckgate polls (" +
                    std::to_string(coins) + " coins), " + std::to_string(card_polls) + " card polls (" +
                    std::to_string(block_cards) + " block cards, " + std::to_string(file_cards) + " file scans), " +
                    std::to_string(slider_calls) + " slider calls, " + std::to_string(breaches.count) + " breaches");
}

// A feeder that changes the card as put_card does (presence
// cleared, kind and ID written, presence set) and holds each card 100 us,
// while the host polls as fast as it can: every card reported is one of the
// four, whole, never half of one and half of another.
TEST(BlockUnderFire, ACardChangedUnderThePollIsReportedWholeOrNotAtAll)
{
    ScratchDirectory scratch;
    scratch.write_settings("[aime]\naimeGen=0\nfelicaGen=0\nscan=124\n");
    FeederBlock feeder;
    CardgateHost cardgate;
    cardgate.init();

    struct Card {
        uint8_t kind;
        uint8_t fill;
    };
    const Card cards[] = {
        {CARD_KIND_AIME, 0x11}, {CARD_KIND_FELICA, 0xEE}, {CARD_KIND_AIME, 0x5A}, {CARD_KIND_FELICA, 0xA5}};
    Campaign campaign("card changed under the poll", 100);
    std::atomic<bool> stop{false};
    std::atomic<long long> changes{0}, polls{0}, reported{0};
    Breaches breaches;

    std::thread feeder_thread([&] {
        const int64_t tenth_of_a_ms = performance_clock::ticks_per_second() / 10000;
        for (size_t next = 0; !stop; next = (next + 1) % 4) {
            uint8_t id[SHARED_BLOCK_CARD_ID_BYTES];
            std::memset(id, cards[next].fill, sizeof id);
            put_card(feeder.block(), cards[next].kind, id);
            changes++;
            const int64_t until = performance_clock::now() + tenth_of_a_ms;
            while (performance_clock::now() < until) {
            }
        }
    });

    std::thread host([&] {
        while (!stop) {
            cardgate.poll(0);
            polls++;
            std::optional<CardgateHost::AimeId> aime = cardgate.aime_id();
            std::optional<uint64_t> felica = cardgate.felica_id();
            if (aime) {
                reported++;
                bool whole = std::all_of(aime->begin(), aime->end(), [&](uint8_t b) { return b == (*aime)[0]; });
                if (!whole || ((*aime)[0] != 0x11 && (*aime)[0] != 0x5A)) {
                    char text[64];
                    std::snprintf(text, sizeof text, "Aime ID %02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", (*aime)[0],
                                  (*aime)[1], (*aime)[2], (*aime)[3], (*aime)[4], (*aime)[5], (*aime)[6], (*aime)[7],
                                  (*aime)[8], (*aime)[9]);
                    breaches.add(text);
                }
            }
            if (felica) {
                reported++;
                if (*felica != 0xEEEEEEEEEEEEEEEEull && *felica != 0xA5A5A5A5A5A5A5A5ull) {
                    char text[48];
                    std::snprintf(text, sizeof text, "FeliCa IDm %016llx", static_cast<unsigned long long>(*felica));
                    breaches.add(text);
                }
            }
        }
    });

    while (campaign.next_round())
        std::this_thread::sleep_for(10ms);
    stop = true;
    feeder_thread.join();
    host.join();
    take_card_away(feeder.block());

    EXPECT_EQ(0, breaches.count) << "first: " << breaches.first;
    EXPECT_GT(reported, 0) << "no card was reported at all";
    campaign.report(std::to_string(changes) + " card changes, " + std::to_string(polls) + " polls, " +
                    std::to_string(reported) + " cards reported, " + std::to_string(breaches.count) +
                    " cards the block never held");
}

}  // namespace
