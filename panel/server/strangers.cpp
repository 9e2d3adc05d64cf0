#include "strangers.h"

#include <algorithm>

size_t Strangers::count_of(const std::string &peer) const
{
    return std::count_if(waiting_.begin(), waiting_.end(), [&](const Waiting &w) { return w.peer == peer; });
}

void Strangers::evict_oldest_of(const std::string &peer)
{
    auto oldest = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting &w) { return w.peer == peer; });
    if (oldest == waiting_.end()) return;
    Connection *connection = oldest->connection;
    end(connection, StrangerTally::Ending::made_room);
    connection->force_close();  // its session ends on the error this gives its read
}

Registration Strangers::admit(Connection *connection, const std::string &peer)
{
    if (count_of(peer) >= per_peer_) {
        evict_oldest_of(peer);
    } else if (waiting_.size() >= total_) {
        // The peer with the most; of several, the one whose stranger came first.
        std::string crowded;
        size_t most = 0;
        for (const Waiting &w : waiting_) {
            size_t count = count_of(w.peer);
            if (count > most) {
                most = count;
                crowded = w.peer;
            }
        }
        evict_oldest_of(crowded);
    }
    waiting_.push_back({connection, peer});
    return Registration([this, connection] { end(connection, StrangerTally::Ending::answered_or_left); });
}

void Strangers::showed_code(Connection *connection)
{
    std::erase_if(waiting_, [&](const Waiting &w) { return w.connection == connection; });
}

void Strangers::end(Connection *connection, StrangerTally::Ending how)
{
    auto found =
        std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting &w) { return w.connection == connection; });
    if (found == waiting_.end()) return;
    tally_.closed(found->peer, how);
    waiting_.erase(found);
}
