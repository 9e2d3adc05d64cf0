// What one input source holds down right now (a connected page today; other
// sources can join), and how the panel combines every source into the
// block's level bytes: a cell is pressed while any source presses it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shared_block.h"

constexpr size_t CELL_COUNT = SHARED_BLOCK_SLIDER_CELLS;
constexpr size_t BEAM_COUNT = SHARED_BLOCK_BEAMS;
constexpr size_t LED_BYTES = SHARED_BLOCK_LED_BYTES;
constexpr size_t CARD_ID_BYTES = SHARED_BLOCK_CARD_ID_BYTES;

struct HeldCard {
    bool present = false;
    uint8_t kind = CARD_KIND_AIME;
    std::array<uint8_t, CARD_ID_BYTES> id{};
    // When the card was put down, so that the newest of several cards wins.
    uint64_t since = 0;
    bool operator==(const HeldCard &) const = default;
};

struct ControlLevels {
    std::array<uint8_t, CELL_COUNT> cells{};
    std::array<bool, BEAM_COUNT> beams{};
    bool test = false;
    bool service = false;
    HeldCard card;
    bool operator==(const ControlLevels &) const = default;
};

// Each cell at the highest pressure any source gives it, each beam and
// button held while any source holds it, and the card put down last.
ControlLevels combine(std::span<const ControlLevels *const> sources);

// Writes into the block the level bytes in which `levels` differs from
// `written` (what the panel wrote last), and no other byte. A card's kind
// and ID are written before it is marked present, and the mark is taken away
// before they change, so the reader never sees half of one card and half of
// another. Passing a default `written` writes every level that is held.
void write_levels(shared_block &block, const ControlLevels &levels, const ControlLevels &written);

// Writes every level byte the panel owns (cells, beams, test, service, the
// card's presence) to its released state, whatever the block holds: what a
// feeder that died without letting go left behind.
void release_every_level(shared_block &block);

// True when a byte the panel holds non-zero reads otherwise in the block, as
// after a plug-in's start has cleared it; the caller then writes it again.
bool block_lost_levels(const shared_block &block, const ControlLevels &levels);
