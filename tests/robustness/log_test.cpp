// Campaign: the log under many writers. Several threads log many calls at
// once, some completing a line, some leaving it pending, some with a newline
// in the middle, some too long for a line or not formattable at all. Every
// call's text is a self-describing token, so the messages show whether any
// call was lost, cut, mixed with another or reordered within its thread.
// The first calls of all threads also come at the same moment, in fresh
// processes, where they create the log's lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "campaign.h"
#include "debug_log.h"
#include "debug_string_capture.h"

namespace {

constexpr int WRITERS = 6;
constexpr char CUT_FILLER = 'Z';

// The payload of call `call` of writer `writer`, which the reader can
// rebuild from the token's header.
std::string payload(int writer, int call, size_t length, size_t newline_at)
{
    std::string text(length, ' ');
    for (size_t j = 0; j < length; j++)
        text[j] = char('a' + (writer * 7 + call * 13 + j) % 26);
    if (newline_at < length) text[newline_at] = '\n';
    return text;
}

// "<writer.call:length:newline_at:payload>", then a newline when the call
// completes its line.
std::string token(int writer, int call, size_t length, size_t newline_at)
{
    char header[64];
    std::snprintf(header, sizeof header, "<%d.%d:%zu:%zu:", writer, call, length, newline_at);
    return header + payload(writer, call, length, newline_at) + ">";
}

struct Tally {
    long long calls = 0, whole = 0, cut = 0, dropped = 0, messages = 0;
    std::string fault;  // empty: none
};

// Reads the messages back: each must be whole tokens (and the newlines that
// end lines), or one line of CUT_FILLER cut at capacity; every writer's calls
// must come in order with none missing.
void read_back(const std::vector<std::string> &messages, const std::vector<int> &calls_per_writer, Tally &tally)
{
    std::vector<int> next(calls_per_writer.size(), 0);
    for (const std::string &message : messages) {
        tally.messages++;
        if (message == std::string(DEBUG_LINE_CAPACITY, CUT_FILLER)) {
            tally.cut++;
            continue;
        }
        size_t pos = 0;
        while (pos < message.size()) {
            if (message[pos] == '\n') {
                pos++;
                continue;
            }
            int writer, call;
            size_t length, newline_at;
            int header = 0;
            if (message[pos] != '<' ||
                std::sscanf(message.c_str() + pos, "<%d.%d:%zu:%zu:%n", &writer, &call, &length, &newline_at,
                            &header) != 4 ||
                header == 0 || writer < 0 || writer >= int(next.size())) {
                tally.fault = "not a whole token at " + std::to_string(pos) + ": " + message.substr(pos, 60);
                return;
            }
            std::string expected = token(writer, call, length, newline_at);
            if (message.compare(pos, expected.size(), expected) != 0) {
                tally.fault =
                    "token of writer " + std::to_string(writer) + " call " + std::to_string(call) + " cut or mixed";
                return;
            }
            if (call != next[writer]) {
                tally.fault = "writer " + std::to_string(writer) + ": call " + std::to_string(call) + " where " +
                              std::to_string(next[writer]) + " was due";
                return;
            }
            next[writer]++;
            tally.whole++;
            pos += expected.size();
        }
    }
    for (size_t writer = 0; writer < next.size(); writer++) {
        if (next[writer] != calls_per_writer[writer]) {
            tally.fault = "writer " + std::to_string(writer) + ": " +
                          std::to_string(calls_per_writer[writer] - next[writer]) + " calls lost";
            return;
        }
    }
}

// One writer's calls: mostly tokens, with now and then a message too long
// for a line and one that cannot be formatted.
void write_calls(int writer, int calls, uint32_t seed, std::atomic<int> &ready, std::atomic<long long> &cut,
                 std::atomic<long long> &dropped, int *tokens)
{
    std::mt19937 random(seed + uint32_t(writer));
    static const std::string too_long = std::string(DEBUG_LINE_CAPACITY + 5000, CUT_FILLER) + "\n";
    ready++;
    while (ready < WRITERS) {
    }
    int token_calls = 0;
    for (int i = 0; i < calls; i++) {
        switch (random() % 40) {
        case 0:
            debug_print("%s", too_long.c_str());
            cut++;
            continue;
        case 1:
            debug_print("%S\n", L"\u4E2D\u6587");  // Nothing of it in the narrow character set.
            dropped++;
            continue;
        }
        size_t length = random() % 4 == 0 ? random() % 7000 : random() % 60;
        size_t newline_at = random() % 8 == 0 && length > 0 ? random() % length : length;
        const char *end = random() % 3 == 0 ? "" : "\n";
        debug_print("%s%s", token(writer, token_calls++, length, newline_at).c_str(), end);
    }
    *tokens = token_calls;
}

// One round: all writers at once, from a common start, then the last
// pending text flushed, then everything read back.
Tally log_round(int calls, uint32_t seed)
{
    std::atomic<int> ready{0};
    std::atomic<long long> cut{0}, dropped{0};
    std::vector<int> tokens(WRITERS, 0);
    DebugStringCapture::take();
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; w++) {
        writers.emplace_back(write_calls, w, calls, seed, std::ref(ready), std::ref(cut), std::ref(dropped),
                             &tokens[w]);
    }
    for (std::thread &writer : writers)
        writer.join();
    debug_print("\n");

    Tally tally;
    read_back(DebugStringCapture::take(), tokens, tally);
    tally.calls = WRITERS * (long long)calls;
    if (tally.fault.empty() && tally.cut != cut)
        tally.fault = std::to_string(cut - tally.cut) + " too-long calls not cut to a line";
    tally.dropped = dropped;
    return tally;
}

std::string findings(const Tally &total)
{
    return std::to_string(total.calls) + " calls by " + std::to_string(WRITERS) + " threads in " +
           std::to_string(total.messages) + " messages: " + std::to_string(total.whole) + " whole, " +
           std::to_string(total.cut) + " too long (cut at capacity by design), " + std::to_string(total.dropped) +
           " unformattable (dropped by design), lost or mixed 0";
}

TEST(LogUnderManyWriters, EveryCallArrivesWholeInItsThreadsOrder)
{
    DebugStringCapture capture;
    Campaign campaign("log under many writers", 4);
    Tally total;
    while (campaign.next_round()) {
        Tally tally = log_round(150, campaign.round_seed());
        ASSERT_EQ("", tally.fault) << "round " << campaign.rounds() << " seed " << campaign.round_seed();
        total.calls += tally.calls;
        total.messages += tally.messages;
        total.whole += tally.whole;
        total.cut += tally.cut;
        total.dropped += tally.dropped;
    }
    campaign.report(findings(total));
}

TEST(LogUnderManyWriters, FirstCallsAllAtOnceInAFreshProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Campaign campaign("log first calls all at once", 3);
    while (campaign.next_round()) {
        uint32_t seed = campaign.round_seed();
        // The child's first debug_print calls are those of its writers, all
        // released at the same moment.
        EXPECT_EXIT(
            {
                DebugStringCapture capture;
                Tally tally = log_round(40, seed);
                std::fprintf(stderr, "%s\n", tally.fault.empty() ? "all whole" : tally.fault.c_str());
                std::exit(tally.fault.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "all whole")
            << "process " << campaign.rounds() << " seed " << seed;
    }
    campaign.report(std::to_string(campaign.rounds()) + " fresh processes, " + std::to_string(WRITERS) +
                    " threads making their first call together in each, lost or mixed 0");
}

}  // namespace
