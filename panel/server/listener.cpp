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

void Listener::start(std::function<void(tcp::socket)> hand_over)
{
    hand_over_ = std::move(hand_over);
    accept();
}

void Listener::close()
{
    closed_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::accept()
{
    // No strand: one thread runs the server (see panel_server.h).
    acceptor_.async_accept(io_, [this](beast::error_code error, tcp::socket socket) {
        if (error) {
            if (!closed_ && error != net::error::operation_aborted) accept();
            return;
        }
        hand_over_(std::move(socket));
        accept();
    });
}
