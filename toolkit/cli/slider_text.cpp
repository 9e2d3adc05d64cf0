#include "slider_text.h"

#include <algorithm>

std::string slider_bar(const uint8_t *pressures, size_t cells)
{
    static const char RAMP[] = " .:-=+*#%@";
    std::string bar = "|";
    for (size_t i = 0; i < cells; ++i) {
        // Any touch shows at least '.'; 255 shows '@'.
        int level = pressures[i] == 0 ? 0 : 1 + (pressures[i] - 1) * 8 / 254;
        bar += RAMP[level];
    }
    return bar + "|";
}

std::string slider_summary(const uint8_t *pressures, size_t cells)
{
    size_t touched = std::count_if(pressures, pressures + cells, [](uint8_t p) { return p != 0; });
    if (touched == 0) {
        return "not touched";
    }
    // At least one cell is touched here, so the range is not empty and max_element points at a
    // real cell.
    int max = *std::max_element(pressures, pressures + cells);
    return std::to_string(touched) + (touched == 1 ? " cell" : " cells") + " touched, max " + std::to_string(max);
}
