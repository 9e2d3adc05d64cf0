#include "http_session.h"

#include "controller_session.h"
#include "pairing_code.h"
#include "page_assets.h"
#include "panel_limits.h"
#include "request_checks.h"

namespace {

// The code travels in the URL: no other site may learn it from a referrer,
// frame the page, or have it load anything but its own inline parts.
void secure(http::response<http::string_body> &response, std::string_view host)
{
    response.set(http::field::server, "kestrova-panel");
    response.set(http::field::cache_control, "no-store");
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Content-Security-Policy",
                 "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                 // The screen-keep-awake fallback plays a tiny built-in video.
                 "media-src data:; "
                 "connect-src 'self' ws://" + std::string(host) + "; frame-ancestors 'none'; base-uri 'none'; "
                 "form-action 'none'");
}

http::response<http::string_body> text_response(http::status status, unsigned version, std::string text)
{
    http::response<http::string_body> response{status, version};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(text);
    return response;
}

}  // namespace

HttpSession::HttpSession(tcp::socket socket, const RequestGate &gate, Strangers &strangers, ControllerParts parts)
    : stream_(std::move(socket)), gate_(gate), strangers_(strangers), parts_(parts)
{
    parts_.connections.opened(this);
}

HttpSession::~HttpSession()
{
    strangers_.forget(this);
    parts_.connections.closed(this);
}

void HttpSession::start()
{
    beast::error_code error;
    tcp::endpoint remote = stream_.socket().remote_endpoint(error);
    strangers_.admit(this, error ? std::string() : remote.address().to_string());
    // A stranger's one deadline, never moved: trickling bytes buys no time.
    stream_.expires_after(REQUEST_TIMEOUT);
    read_request();
}

void HttpSession::force_close()
{
    beast::error_code ignored;
    stream_.socket().close(ignored);
}

void HttpSession::read_request()
{
    parser_.emplace();
    parser_->header_limit(MAX_REQUEST_HEAD);
    parser_->body_limit(0);
    if (paired_) stream_.expires_after(REQUEST_TIMEOUT);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) { self->on_request(error); });
}

std::string HttpSession::refusal(const http::request<http::empty_body> &request) const
{
    beast::error_code error;
    tcp::endpoint local = stream_.socket().local_endpoint(error);
    if (error) {
        return "the connection is gone";
    }
    std::string_view host = request[http::field::host];
    if (!host_is_served(host, local.address().to_string(), local.address().is_loopback(), gate_.port)) {
        return "this panel serves only its own addresses, not \"" + std::string(host) + "\"";
    }
    std::optional<std::string_view> code = query_value(request.target(), "code");
    if (!code || !codes_match(gate_.pairing_code, *code)) {
        return "wrong or missing pairing code: open the URL that kestrova-panel printed, code included";
    }
    return {};
}

void HttpSession::on_request(beast::error_code error)
{
    if (error == http::error::end_of_stream) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    if (error) {
        return;  // timed out, too large or malformed: the connection just ends
    }
    const http::request<http::empty_body> &request = parser_->get();
    unsigned version = request.version();
    std::string_view path = target_path(request.target());
    std::string refused = refusal(request);
    if (refused.empty()) {
        paired_ = true;
        strangers_.forget(this);
    }

    if (websocket::is_upgrade(request)) {
        if (path == "/ws" && refused.empty() &&
            !origin_matches(request[http::field::origin], request[http::field::host])) {
            refused = "the page asking for control was not loaded from this panel";
        }
        if (path != "/ws" || !refused.empty() || parts_.connections.stopping()) {
            ++parts_.stats.refused_requests;
            auto response = text_response(http::status::forbidden, version, refused.empty() ? "no such socket" : refused);
            response.keep_alive(false);
            answer(std::move(response));
            return;
        }
        std::make_shared<ControllerSession>(stream_.release_socket(), parts_)->start(parser_->release());
        return;
    }

    // A page of another site, or a sandboxed one ("null"), may not load the
    // panel's page either; a typed address sends no Origin at all.
    if (refused.empty() && request.find(http::field::origin) != request.end() &&
        !origin_matches(request[http::field::origin], request[http::field::host])) {
        refused = "the panel's page is not served to a page of another site";
    }

    std::string_view body;
    if (path == "/") {
        body = controller_page;
    } else if (path == "/pair") {
        body = pairing_page;
    }
    http::response<http::string_body> response;
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        response = text_response(http::status::method_not_allowed, version, "only GET and HEAD are served");
        response.set(http::field::allow, "GET, HEAD");
    } else if (body.empty()) {
        response = text_response(http::status::not_found, version, "not found");
    } else if (!refused.empty()) {
        ++parts_.stats.refused_requests;
        response = text_response(http::status::forbidden, version, refused);
    } else {
        response = http::response<http::string_body>{http::status::ok, version};
        response.set(http::field::content_type, "text/html; charset=utf-8");
        response.body() = std::string(body);
    }
    secure(response, request[http::field::host]);
    response.keep_alive(paired_ && request.keep_alive());
    response.prepare_payload();
    if (request.method() == http::verb::head) {
        // The same headers, Content-Length included, without the body.
        auto length = response[http::field::content_length];
        std::string kept(length);
        response.body().clear();
        response.set(http::field::content_length, kept);
    }
    answer(std::move(response));
}

void HttpSession::answer(http::response<http::string_body> response)
{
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
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
    }
    response_.reset();
    read_request();
}
