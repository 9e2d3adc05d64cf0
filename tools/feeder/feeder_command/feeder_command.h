// The feeder's subcommands, parsed in full before the block is touched, so
// that a bad command line writes nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shared_block.h"

using Seconds = std::chrono::seconds;

// test on|off, service on|off.
struct SetButton {
    uint8_t shared_block::*button;
    bool held;
};
// coin [N]: N coins, one after the other, each waited for until taken.
struct InsertCoins {
    long count;
    Seconds timeout;
};
// ir MASK|off: bit k of the mask blocks beam k (byte k of ir_blocked).
struct SetBeams {
    uint8_t mask;
};
// slide CELL=PRESSURE|FIRST-LAST=PRESSURE ..., or slide off (all cells 0).
struct SetCells {
    std::vector<std::pair<int, uint8_t>> cells;
};
// sweep: a finger moving across all 32 cells, then lifted.
struct Sweep {};
// card aime HEX20 | card felica HEX16.
struct PresentCard {
    uint8_t kind;
    std::array<uint8_t, SHARED_BLOCK_CARD_ID_BYTES> id;
};
// card off.
struct RemoveCard {};
// scan: one scan from the ID files, waited for until taken.
struct RequestScan {
    Seconds timeout;
};
// reset: every byte the feeder writes back to 0 (not the LED bytes).
struct Reset {};
// leds, show, watch [--seconds N].
struct PrintLeds {};
struct Show {};
struct Watch {
    long seconds;
};
struct Help {};

using FeederCommand = std::variant<SetButton, InsertCoins, SetBeams, SetCells, Sweep, PresentCard, RemoveCard,
                                   RequestScan, Reset, PrintLeds, Show, Watch, Help>;

// Throws UsageError naming what was wrong.
FeederCommand parse_feeder_command(const std::vector<std::string> &words);

extern const char FEEDER_USAGE[];
