// One browser connection in its HTTP phase: it serves the built-in pages to
// a request that carries the pairing code and names the host served, and
// turns a WebSocket upgrade that passes the same checks into a controller.
// Until a request has shown the code the connection is a stranger: it has
// REQUEST_TIMEOUT from its accept for everything, and is closed after its
// one answer. What to answer is route_request's choice; this class reads and
// writes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "net_types.h"
#include "open_connections.h"
#include "registration.h"
#include "request_routing.h"
#include "session_parts.h"
#include "strangers.h"

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
public:
    // `pages` holds the connections still in their HTTP phase, which a new
    // pairing code ends.
    HttpSession(tcp::socket socket, const RequestGate &gate, Strangers &strangers, OpenConnections &pages,
                ControllerParts parts);

    // `peer` is the address the connection came from.
    void start(const std::string &peer);
    void force_close() override;

private:
    void read_request();
    void on_request(beast::error_code error);
    // Notes the address and port the connection came in on, at its first
    // request: a connection that sends none costs nothing more.
    void learn_local_end();
    RequestFacts facts_of(const http::request<http::empty_body> &request) const;
    // The answer to a request not taken as a controller (on_request hands
    // those over before it asks).
    http::response<http::string_body> response_to(const http::request<http::empty_body> &request, const Route &route);
    void answer(http::response<http::string_body> response);
    void on_answered(beast::error_code error, bool close);

    beast::tcp_stream stream_;
    // The address and port the connection came in on; empty when the
    // system could not say, and then no request is served (a refusal's
    // content policy then allows 'self' alone).
    std::string local_address_;
    bool local_is_loopback_ = false;
    std::string own_socket_;  // for the content policy: "ws://ADDRESS:PORT"
    const RequestGate &gate_;
    Strangers &strangers_;
    bool paired_ = false;
    ControllerParts parts_;
    Registration open_;
    Registration page_;
    Registration stranger_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
};
