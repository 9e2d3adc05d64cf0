#include "control_levels.h"

#include <algorithm>

#include "block_access.h"

ControlLevels combine(std::span<const ControlLevels *const> sources)
{
    ControlLevels combined;
    for (const ControlLevels *source : sources) {
        for (size_t i = 0; i < CELL_COUNT; ++i) {
            combined.cells[i] = std::max(combined.cells[i], source->cells[i]);
        }
        for (size_t k = 0; k < BEAM_COUNT; ++k) {
            combined.beams[k] = combined.beams[k] || source->beams[k];
        }
        combined.test = combined.test || source->test;
        combined.service = combined.service || source->service;
        if (source->card.present && (!combined.card.present || source->card.since > combined.card.since)) {
            combined.card = source->card;
        }
    }
    return combined;
}

void write_levels(shared_block &block, const ControlLevels &levels, const ControlLevels &written)
{
    for (size_t k = 0; k < BEAM_COUNT; ++k) {
        if (levels.beams[k] != written.beams[k]) store_block_byte(block.ir_blocked[k], levels.beams[k] ? 1 : 0);
    }
    for (size_t i = 0; i < CELL_COUNT; ++i) {
        if (levels.cells[i] != written.cells[i]) store_block_byte(block.slider_pressure[i], levels.cells[i]);
    }
    if (levels.test != written.test) store_block_byte(block.test_pressed, levels.test ? 1 : 0);
    if (levels.service != written.service) store_block_byte(block.service_pressed, levels.service ? 1 : 0);

    const HeldCard &card = levels.card;
    const HeldCard &before = written.card;
    bool same_card = card.kind == before.kind && card.id == before.id;
    if (card.present == before.present && (same_card || !card.present)) {
        return;
    }
    if (card.present) {
        put_card(block, card.kind, card.id);
    } else {
        take_card_away(block);
    }
}

void release_every_level(shared_block &block)
{
    // Written as a change from everything held, so each level byte is written once.
    ControlLevels held;
    held.cells.fill(1);
    held.beams.fill(true);
    held.test = held.service = held.card.present = true;
    write_levels(block, ControlLevels{}, held);
}

bool block_lost_levels(const shared_block &block, const ControlLevels &levels)
{
    for (size_t k = 0; k < BEAM_COUNT; ++k) {
        if (levels.beams[k] && load_block_byte(block.ir_blocked[k]) == 0) return true;
    }
    for (size_t i = 0; i < CELL_COUNT; ++i) {
        if (levels.cells[i] != 0 && load_block_byte(block.slider_pressure[i]) != levels.cells[i]) return true;
    }
    if (levels.test && load_block_byte(block.test_pressed) == 0) return true;
    if (levels.service && load_block_byte(block.service_pressed) == 0) return true;
    return levels.card.present && load_block_byte(block.card_present) == 0;
}
