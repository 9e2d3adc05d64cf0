/*
 * Puts the block's non-zero inputs into one phrase: numbered() words the cell and beam arrays, the
 * single flags add their own words, and listed() joins the indices as well as the finished parts.
 */
#include "left_held.h"

#include <vector>

#include "block_access.h"

namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string> &items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // With three items, i = 1 puts a comma before the second and i = 2 puts "and" before the
        // last.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// "cell 5" or "cells 0, 1 and 7" for the indices whose byte is non-zero.
std::string numbered(const char *one, const char *many, const uint8_t *bytes, size_t count)
{
    std::vector<std::string> held;
    for (size_t i = 0; i < count; ++i) {
        if (load_block_byte(bytes[i]) != 0) held.push_back(std::to_string(i));
    }
    // The empty text tells the caller to leave this part out of the list.
    if (held.empty()) return {};
    return std::string(held.size() == 1 ? one : many) + " " + listed(held);
}

}  // namespace

std::string left_held_text(const shared_block &block)
{
    std::vector<std::string> parts;
    std::string cells = numbered("cell", "cells", block.slider_pressure, SHARED_BLOCK_SLIDER_CELLS);
    if (!cells.empty()) parts.push_back(cells);
    std::string beams = numbered("beam", "beams", block.ir_blocked, SHARED_BLOCK_BEAMS);
    if (!beams.empty()) parts.push_back(beams);
    if (load_block_byte(block.test_pressed) != 0) parts.push_back("the test button");
    if (load_block_byte(block.service_pressed) != 0) parts.push_back("the service button");
    if (load_block_byte(block.card_present) != 0) parts.push_back("a card");
    return listed(parts);
}
