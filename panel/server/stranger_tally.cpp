#include "stranger_tally.h"

#include <cstdio>

#include "panel_limits.h"

void StrangerTally::closed(const std::string &peer, Ending how)
{
    switch (how) {
    case Ending::made_room:
        ++made_room_;
        break;
    case Ending::timed_out:
        ++timed_out_;
        break;
    case Ending::answered_or_left:
        ++answered_or_left_;
        break;
    }
    ++window_count_;
    // A flood from a whole network is counted, not remembered address by address.
    if (window_peers_.size() < FLOOD_PEERS_NAMED) window_peers_.insert(peer);
}

std::optional<std::string> StrangerTally::flood_report(double seconds)
{
    std::optional<std::string> report;
    if (window_count_ >= FLOOD_THRESHOLD) {
        std::string peers = std::to_string(window_peers_.size()) +
                            (window_peers_.size() >= FLOOD_PEERS_NAMED ? " or more" : "") +
                            (window_peers_.size() == 1 ? " address" : " addresses");
        char last[32];
        std::snprintf(last, sizeof last, "%.0f", seconds);
        report = "flood: " + std::to_string(window_count_) +
                 " connections without the pairing code closed in the last " + last + " s, from " + peers +
                 (window_peers_.size() == 1 ? " (" + *window_peers_.begin() + ")" : "");
    }
    window_count_ = 0;
    window_peers_.clear();
    return report;
}

std::string StrangerTally::summary() const
{
    return std::to_string(made_room_ + timed_out_ + answered_or_left_) + " connections without the code closed (" +
           std::to_string(made_room_) + " to make room for newer ones, " + std::to_string(timed_out_) + " timed out)";
}
