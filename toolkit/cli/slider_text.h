// The 32 slider cells as one line of characters, denser for more pressure,
// so a touch and a moving finger can be seen at a glance.
#pragma once

#include <cstdint>
#include <string>

// '|' + one character per cell (' ' untouched, '.' light to '@' full) + '|'.
std::string slider_bar(const uint8_t *pressures, size_t cells);

// "3 cells touched, max 200", or "not touched".
std::string slider_summary(const uint8_t *pressures, size_t cells);
