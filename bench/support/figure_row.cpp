#include "figure_row.h"

#include <cstdio>

void print_row(const FigureRow &row)
{
    char ratio[32] = "-";
    if (row.floor > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2f", row.value / row.floor);
    }
    const char *result = "-";
    if (row.has_target) {
        bool met = row.target_is_least ? row.value >= row.target_offset
                                       : row.value <= row.target_factor * row.floor + row.target_offset;
        result = met ? "met" : "missed";
    }
    std::printf("%s,%s,%.4g,%.4g,%s,%s,%s,%s\n", row.figure.c_str(), row.unit.c_str(), row.value, row.floor, ratio,
                row.has_target ? row.target_text.c_str() : "-", result, row.floor_is.c_str());
    std::fflush(stdout);
}
