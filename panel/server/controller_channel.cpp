#include "controller_channel.h"

#include "console_output.h"
#include "panel_limits.h"
#include "panel_certificate.h"

namespace {

// While the page holds something the stall watch looks every 10 ms; else
// SCTP's and DTLS's timers need no more than 50 ms.
constexpr auto HOLDING_TICK = std::chrono::milliseconds(10);
constexpr auto IDLE_TICK = std::chrono::milliseconds(50);
// A page above the message rate for this long is flooding, not catching up.
constexpr auto FLOOD_CLOSE = std::chrono::seconds(2);

// The panel's certificate, made once, when the first page offers a channel.
const channel::PanelCertificate &panel_certificate()
{
    static const channel::PanelCertificate certificate;
    return certificate;
}

stun::Endpoint endpoint_of(const net::ip::udp::endpoint &endpoint)
{
    return {endpoint.address().to_v4().to_bytes(), endpoint.port()};
}

std::vector<uint8_t> text_frame(wire::ChannelMessage type, std::string_view text)
{
    std::vector<uint8_t> frame{static_cast<uint8_t>(type)};
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

}  // namespace

ControllerChannel::ControllerChannel(net::any_io_executor executor, InputBoard &board, SourceId source,
                                     std::string peer, Hooks hooks)
    : executor_(executor), board_(board), source_(source), peer_(std::move(peer)), hooks_(std::move(hooks)),
      ticker_(executor), datagrams_(MESSAGES_PER_SECOND, MESSAGE_BURST, HELD_BACK_AFTER),
      offers_(1, 3, BoardClock::duration::max())
{
}

ControllerChannel::~ControllerChannel()
{
    close();
}

void ControllerChannel::offer(std::string_view sdp, const net::ip::address &local)
{
    auto now = BoardClock::now();
    if (!offers_.take(now)) {
        hooks_.close_controller(wire::CloseCode::policy_error, "too many channel offers: at most one a second");
        return;
    }
    close();
    net::ip::address address = local;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    }
    if (!address.is_v4()) {
        hooks_.send_frame(text_frame(wire::ChannelMessage::channel_closed, "the direct channel takes IPv4 only"));
        return;
    }
    auto socket = std::make_unique<net::ip::udp::socket>(executor_);
    beast::error_code error;
    socket->open(net::ip::udp::v4(), error);
    if (!error) socket->bind({address, 0}, error);
    if (error) {
        hooks_.send_frame(text_frame(wire::ChannelMessage::channel_closed,
                                     "the panel could not open a UDP port: " + error.message()));
        return;
    }
    stun::Endpoint local_endpoint = endpoint_of(socket->local_endpoint(error));
    channel::PageChannel::Events events;
    events.send_to = [this](const stun::Endpoint &to, std::span<const uint8_t> datagram) {
        if (!socket_) return;
        beast::error_code ignored;
        socket_->send_to(net::buffer(datagram.data(), datagram.size()), {net::ip::address_v4(to.address), to.port}, 0,
                         ignored);
    };
    events.state = [this](std::span<const uint8_t, wire::STATE_SIZE> frame) {
        apply_page_frame(board_, source_, frame);
    };
    events.stalled = [this] { board_.release(source_); };
    events.opened = [this] { say("controller from " + peer_ + ": direct channel open"); };
    events.ended = [this](channel::ChannelEnd end, const std::string &reason) { ended(end, reason); };
    try {
        auto made =
            channel::PageChannel::answer_offer(sdp, local_endpoint, panel_certificate(), std::move(events), now);
        if (!made.channel) {
            hooks_.send_frame(text_frame(wire::ChannelMessage::channel_closed, made.reason));
            return;
        }
        channel_ = std::move(made.channel);
        socket_ = std::move(socket);
        hooks_.send_frame(text_frame(wire::ChannelMessage::channel_answer, made.answer));
    } catch (const std::exception &failure) {
        hooks_.send_frame(text_frame(wire::ChannelMessage::channel_closed, failure.what()));
        return;
    }
    receive();
    tick();
}

void ControllerChannel::receive()
{
    socket_->async_receive_from(
        net::buffer(datagram_), from_,
        [self = shared_from_this(), generation = generation_](beast::error_code error, size_t size) {
            if (generation != self->generation_ || !self->channel_) return;
            if (!error && self->from_.address().is_v4()) {
                auto now = BoardClock::now();
                stun::Endpoint from = endpoint_of(self->from_);
                // The page's datagrams come under the WebSocket's rate; a
                // stranger's are dropped unread, whatever their number. What
                // waited in the socket while the panel was held up comes at
                // once: past the rate it is dropped (it is old anyway), and
                // only a page that keeps above it for FLOOD_CLOSE is closed.
                if (self->channel_->is_peer(from) && !self->datagrams_.take(now)) {
                    if (!self->flooding_since_) self->flooding_since_ = now;
                    if (now - *self->flooding_since_ < FLOOD_CLOSE) {
                        self->receive();
                        return;
                    }
                    self->close();
                    self->hooks_.close_controller(wire::CloseCode::policy_error,
                                                  "too many messages: at most " +
                                                      std::to_string(static_cast<int>(MESSAGES_PER_SECOND)) +
                                                      " a second");
                    return;
                }
                if (self->channel_->is_peer(from)) self->flooding_since_.reset();
                self->channel_->receive(from, std::span(self->datagram_).first(size), now);
            }
            // The channel may have ended in there.
            if (generation == self->generation_ && self->socket_) self->receive();
        });
}

void ControllerChannel::tick()
{
    ticker_.expires_after(channel_ && channel_->holding() ? HOLDING_TICK : IDLE_TICK);
    ticker_.async_wait([self = shared_from_this(), generation = generation_](beast::error_code error) {
        if (error || generation != self->generation_ || !self->channel_) return;
        self->channel_->tick(BoardClock::now());
        if (generation == self->generation_ && self->channel_) self->tick();
    });
}

void ControllerChannel::ended(channel::ChannelEnd end, const std::string &reason)
{
    // Called from inside the channel: it is let go of once that call returns.
    net::post(executor_, [self = shared_from_this(), generation = generation_, end, reason] {
        if (generation != self->generation_) return;
        self->close();
        if (end == channel::ChannelEnd::protocol_error) {
            self->hooks_.close_controller(wire::CloseCode::protocol_error, reason);
        } else {
            self->end_here(reason);
        }
    });
}

void ControllerChannel::end_here(const std::string &reason)
{
    say("controller from " + peer_ + ": direct channel ended (" + reason + "); its state goes by the connection");
    hooks_.send_frame(text_frame(wire::ChannelMessage::channel_closed, reason));
}

void ControllerChannel::close()
{
    ++generation_;
    // Only a channel that opened carried the page's state.
    bool held = channel_ && channel_->ever_opened();
    channel_.reset();
    ticker_.cancel();
    if (socket_) {
        beast::error_code ignored;
        socket_->close(ignored);
        socket_.reset();
    }
    // What the channel held goes at once; the page's WebSocket takes its
    // state again with its next frame.
    if (held) board_.release(source_);
}
