// The connections that have not shown the pairing code yet. A newcomer
// always finds room, so that a player's connection, whose request with the
// code comes at once, is never refused because strangers hold the slots:
// when its peer address already has STRANGERS_PER_PEER of them, that
// peer's oldest is closed; when all peers together have MAX_STRANGERS, the
// oldest of the peer with the most is. One machine on the network can thus
// never crowd out another.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "open_connections.h"
#include "registration.h"
#include "stranger_tally.h"

class Strangers {
public:
    Strangers(size_t per_peer, size_t total) : per_peer_(per_peer), total_(total) {}

    // Counts a new connection from `peer`, closing others to make room. It
    // is a stranger until it shows the code or the token ends; ending as a
    // stranger, it is tallied.
    [[nodiscard]] Registration admit(Connection *connection, const std::string &peer);
    // The connection showed the code: no stranger any more, and not tallied.
    void showed_code(Connection *connection);
    // The connection's deadline passed before it showed the code.
    void timed_out(Connection *connection) { end(connection, StrangerTally::Ending::timed_out); }
    size_t count() const { return waiting_.size(); }
    StrangerTally &tally() { return tally_; }
    std::string tally_summary() const { return tally_.summary(); }

private:
    struct Waiting {
        Connection *connection;
        std::string peer;
    };
    size_t count_of(const std::string &peer) const;
    void evict_oldest_of(const std::string &peer);
    void end(Connection *connection, StrangerTally::Ending how);

    size_t per_peer_;
    size_t total_;
    std::vector<Waiting> waiting_;  // oldest first; a few dozen at most
    StrangerTally tally_;
};
