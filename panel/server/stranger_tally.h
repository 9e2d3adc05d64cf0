// Counts the connections that ended without showing the pairing code: for
// the stop summary, and for the console's flood line, which says how many
// were closed since the last report and from how many addresses, when they
// are more than a page and its retries would ever make.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>

class StrangerTally {
public:
    enum class Ending { made_room, timed_out, answered_or_left };

    void closed(const std::string &peer, Ending how);
    // The flood line for the closings since the last call, or nothing when
    // they were few; the count starts again either way.
    std::optional<std::string> flood_report(double seconds);
    // "N connections without the code closed (A to make room, B timed out)".
    std::string summary() const;

private:
    unsigned long long made_room_ = 0;
    unsigned long long timed_out_ = 0;
    unsigned long long answered_or_left_ = 0;
    size_t window_count_ = 0;
    std::set<std::string> window_peers_;
};
