// The listening socket: it accepts connections and hands each to the
// server, until it is closed.
#pragma once

#include <functional>

#include "net_types.h"

class Listener {
public:
    // Throws boost::system::system_error when the address or port cannot be had.
    Listener(net::io_context &io, const tcp::endpoint &endpoint);

    unsigned short port() const { return port_; }
    // Hands every accepted socket to `hand_over`.
    void start(std::function<void(tcp::socket)> hand_over);
    void close();

private:
    void accept();

    net::io_context &io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    bool closed_ = false;
    std::function<void(tcp::socket)> hand_over_;
};
