// Every open connection, of either kind, so that a stop can end them all.
#pragma once

#include <set>
#include <vector>

#include "registration.h"

class Connection {
public:
    virtual ~Connection() = default;
    // Closes the socket at once; pending operations end with an error.
    virtual void force_close() = 0;
};

class OpenConnections {
public:
    // The connection is counted until the returned token ends.
    [[nodiscard]] Registration open(Connection *connection)
    {
        open_.insert(connection);
        return Registration([this, connection] { open_.erase(connection); });
    }
    size_t count() const { return open_.size(); }

    // From the stop on, no request is served and no controller joins.
    bool stopping() const { return stopping_; }
    void begin_stop() { stopping_ = true; }
    void force_close_all()
    {
        std::vector<Connection *> open(open_.begin(), open_.end());  // each leaves the set as it goes
        for (Connection *connection : open) {
            connection->force_close();
        }
    }

private:
    std::set<Connection *> open_;
    bool stopping_ = false;
};
