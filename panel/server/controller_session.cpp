#include "controller_session.h"

#include <windows.h>

#include <algorithm>

#include "console_output.h"
#include "panel_limits.h"
#include "performance_clock.h"
#include "protocol_violations.h"

namespace {

std::string milliseconds_text(std::chrono::steady_clock::duration span)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) + " ms";
}

std::string plural(size_t count, const char *word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

ControllerSession::ControllerSession(tcp::socket socket, ControllerParts parts)
    : socket_(std::move(socket)),
      parts_(parts),
      open_(parts_.connections.open(this)),
      rate_(MESSAGES_PER_SECOND, MESSAGE_BURST),
      close_deadline_(socket_.get_executor())
{
    beast::error_code error;
    tcp::socket &tcp_socket = beast::get_lowest_layer(socket_).socket();
    tcp::endpoint remote = tcp_socket.remote_endpoint(error);
    peer_ = error ? std::string("a browser") : remote.address().to_string();
    // What waits for a page that does not read stays small: the system's
    // buffer takes a few frames, and the session keeps only the newest.
    tcp_socket.set_option(net::socket_base::send_buffer_size(CONTROLLER_SEND_BUFFER), error);
}

void ControllerSession::force_close()
{
    close_deadline_.cancel();
    beast::error_code ignored;
    tcp::socket &socket = beast::get_lowest_layer(socket_).socket();
    // Under Wine a write still waiting keeps the connection open past the
    // close; cancelled first, it lets go.
    socket.cancel(ignored);
    socket.close(ignored);
}

void ControllerSession::start(http::request<http::empty_body> upgrade)
{
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = REQUEST_TIMEOUT;
    timeout.idle_timeout = websocket::stream_base::none();  // the heartbeat does this job
    timeout.keep_alive_pings = false;
    socket_.set_option(timeout);
    socket_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type &response) { response.set(http::field::server, "kestrova-panel"); }));
    socket_.read_message_max(wire::LARGEST_PAGE_MESSAGE);
    // The page's close frame lets go at once: the read ends only when the
    // TCP connection does, which a client may hold open.
    socket_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::close) leave("the page closed the connection");
    });
    socket_.binary(true);
    socket_.async_accept(upgrade, [self = shared_from_this()](beast::error_code error) { self->on_accepted(error); });
}

void ControllerSession::on_accepted(beast::error_code error)
{
    if (error) {
        return;
    }
    last_frame_ = std::chrono::steady_clock::now();
    if (!parts_.room.join(shared_from_this())) {
        ++parts_.stats.turned_away;
        say("controller from " + peer_ + " turned away: the panel is in use (" +
                  plural(parts_.room.count(), "controller") + " connected, --controllers " +
                  std::to_string(parts_.room.limit()) + ")");
        close(wire::CloseCode::in_use, "in use: " + plural(parts_.room.count(), "controller") +
                                " already connected, and the panel takes " +
                                std::to_string(parts_.room.limit()) +
                                "; close another page, or press N in the panel's console");
        read();
        return;
    }
    joined_ = true;
    source_ = parts_.board.add_source();
    say("controller connected from " + peer_ + " (" + plural(parts_.room.count(), "controller") +
              " now)");
    hello_waiting_ = true;
    flush();
    read();
}

void ControllerSession::read()
{
    socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, size_t) { self->on_read(error); });
}

void ControllerSession::on_read(beast::error_code error)
{
    if (error) {
        if (error == websocket::error::closed) {
            leave("the page closed the connection");
            failed("");
        } else if (error == websocket::error::message_too_big) {
            ++parts_.stats.closed_malformed;
            failed("a message larger than any the page sends");
        } else if (auto violation = protocol_violation(error)) {
            ++parts_.stats.closed_malformed;
            failed(*violation);
        } else {
            leave("the connection was lost (" + error.message() + ")");
        }
        return;
    }
    if (!closing_) {
        handle_frame();
    }
    buffer_.consume(buffer_.size());
    read();
}

void ControllerSession::handle_frame()
{
    int64_t arrived = performance_clock::now();
    auto now = std::chrono::steady_clock::now();
    if (silent_) {
        silent_ = false;
        say("controller from " + peer_ + " back after " + milliseconds_text(now - last_frame_) +
            " silent: taking its state again");
    }
    last_frame_ = now;
    ++parts_.stats.frames;
    if (!rate_.take(now)) {
        ++parts_.stats.closed_flooding;
        close(wire::CloseCode::policy_error,
              "too many messages: at most " + std::to_string(static_cast<int>(MESSAGES_PER_SECOND)) + " a second");
        return;
    }
    if (!socket_.got_binary()) {
        ++parts_.stats.closed_malformed;
        close(wire::CloseCode::bad_payload, "binary messages only");
        return;
    }
    auto data = buffer_.cdata();
    std::span<const uint8_t> frame(static_cast<const uint8_t *>(data.data()), data.size());
    if (!frame.empty() && frame[0] == static_cast<uint8_t>(wire::ChannelMessage::channel_offer)) {
        on_channel_offer(frame.subspan(1));
        return;
    }
    FrameOutcome outcome = apply_page_frame(parts_.board, source_, frame);
    switch (outcome.kind) {
    case FrameOutcome::applied:
        if (frame[0] == static_cast<uint8_t>(wire::PageMessage::state)) {
            // Stamped at the block write, before the inputs echo the change.
            int64_t written = parts_.board.last_written_at();
            if (written >= arrived) parts_.stats.add_frame_latency(written - arrived);
        }
        break;
    case FrameOutcome::repeated:
        ++parts_.stats.repeated_states;
        break;
    case FrameOutcome::heartbeat_received:
        echo_waiting_ = true;
        waiting_echo_ = outcome.heartbeat;
        flush();
        break;
    case FrameOutcome::unknown_type:
        ++parts_.stats.unknown_frames;
        break;
    case FrameOutcome::malformed:
        ++parts_.stats.closed_malformed;
        close(wire::CloseCode::protocol_error, outcome.close_reason);
        break;
    }
}

void ControllerSession::send_leds(const std::array<uint8_t, LED_BYTES> &leds)
{
    waiting_leds_ = leds;
    leds_waiting_ = true;
    flush();
}

void ControllerSession::send_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame)
{
    waiting_inputs_ = frame;
    inputs_waiting_ = true;
    flush();
}

void ControllerSession::flush()
{
    if (writing_ || closing_) {
        return;
    }
    if (hello_waiting_) {
        auto hello = wire::encode_hello(static_cast<unsigned>(
            std::chrono::duration_cast<std::chrono::milliseconds>(HEARTBEAT_TIMEOUT).count()));
        outgoing_size_ = std::copy(hello.begin(), hello.end(), outgoing_.begin()) - outgoing_.begin();
        hello_waiting_ = false;
    } else if (echo_waiting_) {
        auto echo = wire::encode_heartbeat_echo(waiting_echo_);
        outgoing_size_ = std::copy(echo.begin(), echo.end(), outgoing_.begin()) - outgoing_.begin();
        echo_waiting_ = false;
    } else if (leds_waiting_) {
        outgoing_ = wire::encode_leds(waiting_leds_);
        outgoing_size_ = outgoing_.size();
        leds_waiting_ = false;
    } else if (inputs_waiting_) {
        outgoing_size_ = std::copy(waiting_inputs_.begin(), waiting_inputs_.end(), outgoing_.begin()) - outgoing_.begin();
        inputs_waiting_ = false;
    } else if (!channel_frame_waiting_) {
        return;
    }
    net::const_buffer out = net::buffer(outgoing_.data(), outgoing_size_);
    if (outgoing_size_ == 0) {
        channel_frame_out_ = std::move(*channel_frame_waiting_);
        channel_frame_waiting_.reset();
        out = net::buffer(channel_frame_out_);
    }
    outgoing_size_ = 0;
    writing_ = true;
    write_started_ = std::chrono::steady_clock::now();
    socket_.async_write(out,
                        [self = shared_from_this()](beast::error_code error, size_t) {
                            self->writing_ = false;
                            if (!error) self->flush();
                        });
}

void ControllerSession::check_heartbeat(std::chrono::steady_clock::time_point now)
{
    if (closing_ || !joined_) return;
    if (now - last_frame_ > SILENT_CLOSE_AFTER) {
        ++parts_.stats.closed_silent;
        close(wire::CloseCode::silent, "no heartbeat for " + milliseconds_text(SILENT_CLOSE_AFTER) +
                                           ": everything it held was released");
    } else if (!silent_ && now - last_frame_ > HEARTBEAT_TIMEOUT) {
        silent_ = true;
        ++parts_.stats.silences;
        parts_.board.release(source_);
        say("controller from " + peer_ + " silent for " + milliseconds_text(HEARTBEAT_TIMEOUT) +
            ": released everything it held; the connection stays open");
    }
}

void ControllerSession::check_reading(std::chrono::steady_clock::time_point now)
{
    if (!joined_ || !writing_ || now - write_started_ <= NOT_READING_TIMEOUT) return;
    ++parts_.stats.closed_not_reading;
    leave("it took nothing sent to it for " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(NOT_READING_TIMEOUT).count()) +
          " ms: everything it held was released");
    // A close frame would wait behind what it does not read.
    closing_ = true;
    force_close();
}

void ControllerSession::close(wire::CloseCode code, const std::string &reason)
{
    if (closing_) {
        return;
    }
    closing_ = true;
    leave(reason);
    socket_.next_layer().closing_by_choice();
    // The close frame waits behind what a peer that does not read leaves unread.
    close_deadline_.expires_after(CLOSE_DEADLINE);
    close_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error) self->force_close();
    });
    // A close reason may hold at most 123 bytes.
    std::string said = reason.substr(0, 123);
    socket_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), said),
                        [self = shared_from_this()](beast::error_code) {});
}

void ControllerSession::failed(const std::string &why)
{
    leave(why);
    socket_.next_layer().send_held_close(why, shared_from_this());
}

void ControllerSession::on_channel_offer(std::span<const uint8_t> sdp)
{
    if (!joined_) return;
    if (!channel_) {
        ControllerChannel::Hooks hooks;
        std::weak_ptr<ControllerSession> session = weak_from_this();
        hooks.send_frame = [session](std::vector<uint8_t> frame) {
            if (auto self = session.lock(); self && !self->closing_) {
                self->channel_frame_waiting_ = std::move(frame);
                self->flush();
            }
        };
        hooks.close_controller = [session](wire::CloseCode code, const std::string &reason) {
            if (auto self = session.lock()) {
                ++self->parts_.stats.closed_malformed;
                self->close(code, reason);
            }
        };
        channel_ = std::make_shared<ControllerChannel>(socket_.get_executor(), parts_.board, source_, peer_,
                                                       std::move(hooks));
    }
    beast::error_code error;
    auto local = beast::get_lowest_layer(socket_).socket().local_endpoint(error);
    if (error) return;
    channel_->offer({reinterpret_cast<const char *>(sdp.data()), sdp.size()}, local.address());
}

void ControllerSession::leave(const std::string &why)
{
    if (channel_) {
        channel_->close();
        channel_.reset();
    }
    if (!joined_) {
        return;
    }
    joined_ = false;
    parts_.board.remove_source(source_);
    parts_.room.leave(this, why);
}
