#include "block_report.h"

#include <algorithm>
#include <cstdio>

#include "block_mapping.h"
#include "slider_text.h"
#include "text.h"

std::string card_line(const shared_block &block)
{
    // Presence is tested first, because the kind and ID bytes mean nothing to the report without a
    // card.
    if (!block.card_present) {
        return "card            none";
    }
    switch (block.card_kind) {
    case CARD_KIND_AIME:
        // The kind decides how many bytes of card_id are shown: 10 for Aime, 8 for FeliCa.
        return "card            Aime " + hex_text(block.card_id, 10, "");
    case CARD_KIND_FELICA:
        return "card            FeliCa IDm " + hex_text(block.card_id, 8, "");
    default:
        return "card            present, but of kind " + std::to_string(block.card_kind) +
               ", which the reader ignores (0 Aime, 1 FeliCa)";
    }
}

std::string beams_line(const shared_block &block)
{
    std::string blocked;
    for (int beam = 0; beam < SHARED_BLOCK_BEAMS; ++beam) {
        if (block.ir_blocked[beam]) {
            blocked += " " + std::to_string(beam);
        }
    }
    return "ir beams        " + (blocked.empty() ? std::string("none blocked") : "blocked:" + blocked) + "   (bytes " +
           hex_text(block.ir_blocked, SHARED_BLOCK_BEAMS, " ") + ")";
}

namespace {

// Formats 16 cells from `first`, so `first` + 16 must not pass the end of the array; the callers
// use 0 and 16.
std::string pressure_row(const shared_block &block, int first)
{
    char label[8];
    std::snprintf(label, sizeof label, "%2d:", first);
    std::string row = std::string("                ") + label;
    for (int cell = first; cell < first + 16; ++cell) {
        // Room for four characters and the terminator, enough for a byte's largest value, 255,
        // padded to width 4.
        char value[5];
        std::snprintf(value, sizeof value, "%4d", block.slider_pressure[cell]);
        row += value;
    }
    return row;
}

}  // namespace

std::string button_line(const shared_block &block, uint8_t shared_block::*button)
{
    // The member pointer picks both the label and the byte. A pointer to anything but test_pressed
    // is labelled as the service button.
    std::string name = button == &shared_block::test_pressed ? "test button     " : "service button  ";
    return name + (block.*button ? "held" : "released");
}

std::string slider_line(const shared_block &block)
{
    return "slider          " + slider_bar(block.slider_pressure, SHARED_BLOCK_SLIDER_CELLS) + " " +
           slider_summary(block.slider_pressure, SHARED_BLOCK_SLIDER_CELLS);
}

std::vector<std::string> led_rows(const shared_block &block)
{
    std::vector<std::string> rows;
    // Each row reads a full 16 bytes, so the LED byte count must be a multiple of 16. With 96
    // bytes the offsets run from 0 to 80.
    for (int offset = 0; offset < SHARED_BLOCK_LED_BYTES; offset += 16) {
        char label[8];
        std::snprintf(label, sizeof label, "%2d: ", offset);
        rows.push_back(label + hex_text(block.slider_leds + offset, 16, " "));
    }
    return rows;
}

std::vector<std::string> describe_block(const shared_block &block)
{
    auto pending = [](uint8_t one_shot) { return std::string(one_shot ? "pending (not taken yet)" : "none pending"); };
    std::vector<std::string> lines = {
        button_line(block, &shared_block::test_pressed),
        button_line(block, &shared_block::service_pressed),
        "coin            " + pending(block.coin_pending),
        "scan request    " + pending(block.card_scan_request),
        beams_line(block),
        slider_line(block),
        pressure_row(block, 0),
        pressure_row(block, 16),
        card_line(block),
    };
    bool no_leds =
        std::all_of(block.slider_leds, block.slider_leds + SHARED_BLOCK_LED_BYTES, [](uint8_t b) { return b == 0; });
    lines.push_back(std::string("leds            ") +
                    (no_leds ? "all zero (no LED data since the block was last cleared)" : "from the game:"));
    if (!no_leds) {
        for (const std::string &row : led_rows(block)) {
            lines.push_back("                " + row);
        }
    }
    return lines;
}
