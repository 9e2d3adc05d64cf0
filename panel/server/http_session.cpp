#include "http_session.h"

#include "controller_session.h"
#include "page_assets.h"
#include "pairing_code.h"
#include "panel_limits.h"
#include "refusal_page.h"
#include "request_checks.h"

namespace {

// The code travels in the URL: no other site may learn it from a referrer,
// frame the page, or have it load anything but its own inline parts. The
// page may talk to this panel alone: `own_socket` is the WebSocket origin
// of the address and port the connection came in on, never a name the
// request gave.
void secure(http::response<http::string_body> &response, const std::string &own_socket)
{
    response.set(http::field::server, "kestrova-panel");
    response.set(http::field::cache_control, "no-store");
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                 // The screen-keep-awake fallback plays a tiny built-in video.
                 "media-src data:; "
                 // Sends while a finger is down are timed by a worker of the page's own making.
                 "worker-src blob:; "
                 "connect-src 'self' " +
                     own_socket +
                     "; frame-ancestors 'none'; base-uri 'none'; "
                     "form-action 'none'");
}

http::response<http::string_body> body_response(http::status status, unsigned version, std::string_view type,
                                                std::string body)
{
    http::response<http::string_body> response{status, version};
    response.set(http::field::content_type, type);
    response.body() = std::move(body);
    return response;
}

constexpr std::string_view PLAIN_TEXT = "text/plain; charset=utf-8";
constexpr std::string_view HTML = "text/html; charset=utf-8";

// "ws://ADDRESS:PORT" for the local end of a connection; a loopback one is
// also reached as localhost.
std::string own_socket_origin(const tcp::endpoint &local)
{
    std::string port = std::to_string(local.port());
    std::string origin = "ws://" + local.address().to_string() + ":" + port;
    if (local.address().is_loopback()) origin += " ws://localhost:" + port;
    return origin;
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, const RequestGate &gate, Strangers &strangers, OpenConnections &pages,
                         ControllerParts parts)
    : stream_(std::move(socket)), gate_(gate), strangers_(strangers), parts_(parts),
      open_(parts_.connections.open(this)), page_(pages.open(this))
{
}

void HttpSession::start(const std::string &peer)
{
    stranger_ = strangers_.admit(this, peer);
    // A stranger's one deadline, never moved: trickling bytes buys no time.
    stream_.expires_after(REQUEST_TIMEOUT);
    read_request();
}

void HttpSession::force_close()
{
    beast::error_code ignored;
    // A pending read or write then ends with an error, and its handler returns without starting
    // another.
    stream_.socket().close(ignored);
}

void HttpSession::read_request()
{
    // A parser serves one message, so each request gets a new one. buffer_ is kept, because it may
    // already hold the start of the next request. The body limit of 0 makes a request that carries
    // a body fail in the read.
    parser_.emplace();
    parser_->header_limit(MAX_REQUEST_HEAD);
    parser_->body_limit(0);
    if (paired_) stream_.expires_after(REQUEST_TIMEOUT);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) { self->on_request(error); });
}

void HttpSession::learn_local_end()
{
    beast::error_code error;
    tcp::endpoint local = stream_.socket().local_endpoint(error);
    if (error) return;
    local_address_ = local.address().to_string();
    local_is_loopback_ = local.address().is_loopback();
    own_socket_ = own_socket_origin(local);
}

RequestFacts HttpSession::facts_of(const http::request<http::empty_body> &request) const
{
    RequestFacts facts;
    facts.get_or_head = request.method() == http::verb::get || request.method() == http::verb::head;
    facts.upgrade = websocket::is_upgrade(request);
    facts.path = target_path(request.target());
    facts.host_served = !local_address_.empty() &&
                        host_is_served(request[http::field::host], local_address_, local_is_loopback_, gate_.port);
    std::optional<std::string_view> code = query_value(request.target(), "code");
    facts.code_matches = code && codes_match(gate_.pairing_code, *code);
    facts.has_origin = request.find(http::field::origin) != request.end();
    facts.origin_matches = origin_matches(request[http::field::origin], request[http::field::host]);
    facts.stopping = parts_.connections.stopping();
    return facts;
}

void HttpSession::on_request(beast::error_code error)
{
    if (error == http::error::end_of_stream) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    if (error == beast::error::timeout) strangers_.timed_out(this);
    if (error) {
        return;  // timed out, too large or malformed: the connection just ends
    }
    if (own_socket_.empty()) learn_local_end();
    const http::request<http::empty_body> &request = parser_->get();
    Route route = route_request(facts_of(request));
    if (route.paired && !paired_) {
        paired_ = true;
        strangers_.showed_code(this);
        // Set only now: a stranger costs the accept loop as little as can be.
        beast::error_code ignored;
        stream_.socket().set_option(tcp::no_delay(true), ignored);
    }
    if (route.kind == Route::accept_controller) {
        std::make_shared<ControllerSession>(stream_.release_socket(), parts_)->start(parser_->release());
        return;
    }
    answer(response_to(request, route));
}

http::response<http::string_body> HttpSession::response_to(const http::request<http::empty_body> &request,
                                                           const Route &route)
{
    unsigned version = request.version();
    http::response<http::string_body> response;
    if (route.kind == Route::wrong_method) {
        response = body_response(http::status::method_not_allowed, version, PLAIN_TEXT, "only GET and HEAD are served");
        response.set(http::field::allow, "GET, HEAD");
    } else if (route.kind == Route::not_found) {
        response = body_response(http::status::not_found, version, PLAIN_TEXT, "not found");
    } else if (route.kind == Route::refuse) {
        ++parts_.stats.refused_requests;
        response =
            body_response(http::status::forbidden, version, HTML,
                          refusal_page(refusal_words(route.refusal, request[http::field::host], gate_.code_kept)));
    } else {  // serve_page: a controller was handed over before this
        response = body_response(http::status::ok, version, HTML,
                                 std::string(route.page == Route::pairing ? pairing_page : controller_page));
    }
    secure(response, own_socket_);
    response.keep_alive(paired_ && route.kind != Route::refuse && request.keep_alive());
    response.prepare_payload();
    if (request.method() == http::verb::head) {
        // The same headers, Content-Length included, without the body.
        auto length = response[http::field::content_length];
        std::string kept(length);
        response.body().clear();
        response.set(http::field::content_length, kept);
    }
    return response;
}

void HttpSession::answer(http::response<http::string_body> response)
{
    // Held in a member because the write reads from it until its handler runs. on_answered may
    // clear it only then.
    response_ = std::move(response);
    bool close = response_->need_eof();
    if (paired_) stream_.expires_after(REQUEST_TIMEOUT);
    http::async_write(stream_, *response_, [self = shared_from_this(), close](beast::error_code error, size_t) {
        self->on_answered(error, close);
    });
}

void HttpSession::on_answered(beast::error_code error, bool close)
{
    if (error) {
        return;
    }
    if (close || parts_.connections.stopping()) {
        beast::error_code ignored;
        // Closes the sending side only, so the browser can still receive the end of the answer. No
        // read follows, which lets the session go.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    response_.reset();
    read_request();
}
