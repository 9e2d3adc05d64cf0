// The listening socket: it accepts connections and hands each, with its
// peer's address, to the server, until it is closed.
#pragma once

#include <array>
#include <functional>

#include "net_types.h"

class Listener {
public:
    // Throws boost::system::system_error when the address or port cannot be had.
    Listener(net::io_context &io, const tcp::endpoint &endpoint);

    unsigned short port() const { return port_; }
    // Hands every accepted socket and its peer's address to `hand_over`.
    void start(std::function<void(tcp::socket, const tcp::endpoint &)> hand_over);
    void close();

private:
    // Several accepts wait at once, so that the system has the next one
    // ready while the last is handed over: a flood of connections drains
    // from the backlog faster, and a player's connection finds room in it.
    static constexpr size_t WAITING_ACCEPTS = 4;
    void accept(size_t slot);

    net::io_context &io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    bool closed_ = false;
    std::array<tcp::endpoint, WAITING_ACCEPTS> peers_;
    std::function<void(tcp::socket, const tcp::endpoint &)> hand_over_;
};
