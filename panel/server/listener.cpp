#include "listener.h"

#include "panel_limits.h"

Listener::Listener(net::io_context &io, const tcp::endpoint &endpoint) : io_(io), acceptor_(io)
{
    acceptor_.open(endpoint.protocol());
    // No SO_REUSEADDR: on Windows it would let a second program take the port.
    acceptor_.set_option(net::socket_base::reuse_address(false));
    acceptor_.bind(endpoint);
    acceptor_.listen(LISTEN_BACKLOG);
    port_ = acceptor_.local_endpoint().port();
}

void Listener::start(std::function<void(tcp::socket, const tcp::endpoint &)> hand_over)
{
    hand_over_ = std::move(hand_over);
    for (size_t slot = 0; slot < WAITING_ACCEPTS; ++slot)
        accept(slot);
}

void Listener::close()
{
    closed_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::accept(size_t slot)
{
    // No strand: one thread runs the server (see panel_server.h). The peer's
    // address comes with the accept, which spares a call per connection.
    acceptor_.async_accept(io_, peers_[slot], [this, slot](beast::error_code error, tcp::socket socket) {
        if (error) {
            if (!closed_ && error != net::error::operation_aborted) accept(slot);
            return;
        }
        hand_over_(std::move(socket), peers_[slot]);
        accept(slot);
    });
}
