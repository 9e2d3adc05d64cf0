#include "held_keys.h"

wire::TouchState touch_from_keys(const KeyLayout &layout, const HeldKeys &held)
{
    wire::TouchState touch;
    for (size_t i = 0; i < CELL_COUNT; ++i) {
        if (layout.cells[i] != 0 && held[layout.cells[i]]) touch.cells[i] = layout.pressure;
    }
    for (size_t k = 0; k < BEAM_COUNT; ++k) {
        touch.beams[k] = layout.beams[k] != 0 && held[layout.beams[k]];
    }
    return touch;
}

HeldKeys bound_keys(const KeyLayout &layout)
{
    HeldKeys bound;
    for (uint8_t code : layout.cells) {
        if (code != 0) bound.set(code);
    }
    for (uint8_t code : layout.beams) {
        if (code != 0) bound.set(code);
    }
    return bound;
}
