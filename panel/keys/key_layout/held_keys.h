// Keys held down, and what a layout makes of them: cell pressures and beams,
// in the form the board takes from every input source.
#pragma once

#include <bitset>

#include "key_layout.h"
#include "wire_format.h"

using HeldKeys = std::bitset<256>;

// Every cell whose key is held at the layout's pressure, every beam whose
// key is held; no button.
wire::TouchState touch_from_keys(const KeyLayout &layout, const HeldKeys &held);

// The keys the layout binds.
HeldKeys bound_keys(const KeyLayout &layout);
