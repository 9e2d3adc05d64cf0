// One line of the benchmark table, printed as CSV on standard output; the run
// script gathers the lines of every program into the table and the CSV file,
// whose columns are: figure,unit,value,floor,ratio,target,result,floor_is.
#pragma once

#include <string>
#include <utility>

struct FigureRow {
    FigureRow(std::string figure, std::string unit, double value, double floor, std::string floor_is)
        : figure(std::move(figure)), unit(std::move(unit)), value(value), floor(floor), floor_is(std::move(floor_is))
    {
    }

    // Sets the target: value <= factor * floor + offset.
    FigureRow &target(double factor, double offset, std::string text)
    {
        has_target = true;
        target_factor = factor;
        target_offset = offset;
        target_text = std::move(text);
        return *this;
    }

    // Sets a target that is a least value: value >= least.
    FigureRow &at_least(double least, std::string text)
    {
        has_target = true;
        target_is_least = true;
        target_offset = least;
        target_text = std::move(text);
        return *this;
    }

    std::string figure;  // what was measured
    std::string unit;    // of value and floor
    double value;
    double floor;          // the least the same platform allows, measured in the same run
    std::string floor_is;  // what the floor measured
    bool has_target = false;
    double target_factor = 0;
    double target_offset = 0;
    bool target_is_least = false;  // then the target is value >= target_offset
    std::string target_text;       // the target as a reader would say it
};

// No text of a row may hold a comma: the fields are not quoted.
void print_row(const FigureRow &row);

// A row for the cost of one call beside its platform floor, with the target
// every poll and fetch shares.
template <typename Cost> FigureRow poll_cost_row(const char *figure, const Cost &cost, const char *floor_is)
{
    return FigureRow(figure, "ns", cost.figure_ns, cost.floor_ns, floor_is).target(1.2, 50, "<= 1.2 x floor + 50 ns");
}
