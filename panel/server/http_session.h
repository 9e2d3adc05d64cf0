// One browser connection in its HTTP phase: it serves the built-in pages to
// a request that carries the pairing code and names the host served, and
// turns a WebSocket upgrade that passes the same checks into a controller.
// Until a request has shown the code the connection is a stranger: it has
// REQUEST_TIMEOUT from its accept for everything, and is closed after its
// one answer.
#pragma once

#include <memory>
#include <optional>

#include "net_types.h"
#include "open_connections.h"
#include "session_parts.h"
#include "strangers.h"

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, const RequestGate &gate, Strangers &strangers, ControllerParts parts);
    ~HttpSession() override;

    void start();
    void force_close() override;

private:
    void read_request();
    void on_request(beast::error_code error);
    void answer(http::response<http::string_body> response);
    void on_answered(beast::error_code error, bool close);
    // Why a request is refused, or empty when it may be served.
    std::string refusal(const http::request<http::empty_body> &request) const;

    beast::tcp_stream stream_;
    const RequestGate &gate_;
    Strangers &strangers_;
    bool paired_ = false;
    ControllerParts parts_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
};
