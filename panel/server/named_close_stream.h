// The TCP stream under a controller's WebSocket, which lets a close for a
// protocol violation carry the violation's name. The networking library
// fails such a connection by itself, with a close frame that has only a code
// (1002, 1007 or 1009) and no reason; this stream holds that frame back, and
// the connection's teardown with it, so that the session, once its read has
// ended with the violation, sends the frame again with the name as reason.
// Every other byte passes as it is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net_types.h"

class NamedCloseStream {
public:
    using executor_type = beast::tcp_stream::executor_type;

    explicit NamedCloseStream(tcp::socket socket) : next_(std::move(socket)) {}

    executor_type get_executor() { return next_.get_executor(); }
    beast::tcp_stream &next_layer() { return next_; }
    const beast::tcp_stream &next_layer() const { return next_; }

    // The session closes by itself from now on: its close frame goes as it is.
    void closing_by_choice() { by_choice_ = true; }
    // The code of a close frame held back, if one was.
    std::optional<uint16_t> held_close() const { return held_; }
    // Sends the held close frame with `reason` (at most 123 bytes), then
    // ends the connection as the held teardown would have; `owner` is kept
    // alive until then.
    void send_held_close(const std::string &reason, std::shared_ptr<void> owner);

    template <class MutableBuffers, class Handler>
    void async_read_some(const MutableBuffers &buffers, Handler &&handler)
    {
        next_.async_read_some(buffers, std::forward<Handler>(handler));
    }

    template <class ConstBuffers, class Handler> void async_write_some(const ConstBuffers &buffers, Handler &&handler)
    {
        size_t size = net::buffer_size(buffers);
        std::optional<uint16_t> code =
            at_frame_start_ && !by_choice_ ? failure_close_code(buffers, size) : std::nullopt;
        if (code) {
            held_ = code;
            // As if it went: the library then tears down, which is held too.
            net::post(next_.get_executor(), [handler = std::forward<Handler>(handler), size]() mutable {
                handler(beast::error_code{}, size);
            });
            return;
        }
        next_.async_write_some(buffers, [this, size, handler = std::forward<Handler>(handler)](beast::error_code error,
                                                                                               size_t written) mutable {
            // A write cut short continues its frame in the next one.
            at_frame_start_ = !error && written == size;
            handler(error, written);
        });
    }

private:
    // A server close frame with a code and no reason, of the codes the
    // library fails a connection with.
    template <class ConstBuffers>
    static std::optional<uint16_t> failure_close_code(const ConstBuffers &buffers, size_t size)
    {
        if (size != 4) return std::nullopt;
        std::array<uint8_t, 4> bytes{};
        net::buffer_copy(net::buffer(bytes), buffers);
        if (bytes[0] != 0x88 || bytes[1] != 0x02) return std::nullopt;
        uint16_t code = static_cast<uint16_t>(bytes[2] << 8 | bytes[3]);
        if (code != 1002 && code != 1007 && code != 1009) return std::nullopt;
        return code;
    }

    beast::tcp_stream next_;
    bool at_frame_start_ = true;
    bool by_choice_ = false;
    std::optional<uint16_t> held_;
    std::string held_frame_;
    beast::flat_buffer drain_;
};

// The library's teardown of a WebSocket, found by argument lookup: held with
// the close frame, otherwise the TCP stream's own.
void teardown(beast::role_type role, NamedCloseStream &stream, beast::error_code &error);

template <class Handler> void async_teardown(beast::role_type role, NamedCloseStream &stream, Handler &&handler)
{
    if (stream.held_close()) {
        net::post(stream.get_executor(),
                  [handler = std::forward<Handler>(handler)]() mutable { handler(beast::error_code{}); });
        return;
    }
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}
