/*
 * Rebuilds a held close frame with a reason, sends it, then ends the sending side and waits on one
 * read.
 */
#include "named_close_stream.h"

#include "panel_limits.h"

void NamedCloseStream::send_held_close(const std::string &reason, std::shared_ptr<void> owner)
{
    if (!held_) return;
    // A control frame carries at most 125 bytes: 2 of code leave 123, and the length still fits
    // one byte.
    std::string said = reason.substr(0, 123);
    held_frame_.clear();
    held_frame_ += static_cast<char>(0x88);
    held_frame_ += static_cast<char>(2 + said.size());
    held_frame_ += static_cast<char>(*held_ >> 8);
    held_frame_ += static_cast<char>(*held_ & 0xff);
    held_frame_ += said;
    held_.reset();
    next_.expires_after(STOP_GRACE);
    // The write reads held_frame_ after this returns, so it is a member, and owner in the handler
    // keeps it alive.
    net::async_write(next_, net::buffer(held_frame_), [this, owner](beast::error_code error, size_t) {
        if (error) return;
        // The teardown the library would have done: our side ends, the peer's end is awaited.
        beast::error_code ignored;
        next_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        next_.async_read_some(drain_.prepare(512), [owner](beast::error_code, size_t) {});
    });
}

void teardown(beast::role_type role, NamedCloseStream &stream, beast::error_code &error)
{
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), error);
}
