// A controller's data channel on the panel's side: the UDP socket, which
// exists only while the channel does, and the page's channel on it. What
// the channel brings goes to the controller's source on the board through
// the same entry as the WebSocket's state frames; when it ends, the page
// is told why and carries its state on the WebSocket again.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input_board.h"
#include "net_types.h"
#include "page_channel.h"
#include "rate_limit.h"

class ControllerChannel : public std::enable_shared_from_this<ControllerChannel> {
public:
    struct Hooks {
        // A frame for the page's WebSocket (answer, closed).
        std::function<void(std::vector<uint8_t> frame)> send_frame;
        // The page broke the channel's rules: the controller is closed.
        std::function<void(wire::CloseCode code, const std::string &reason)> close_controller;
    };

    ControllerChannel(net::any_io_executor executor, InputBoard &board, SourceId source, std::string peer, Hooks hooks);
    ~ControllerChannel();

    // The page's offer (its SDP), reached at `local`: answers it on the
    // WebSocket, or says there why not. A new offer replaces the channel.
    void offer(std::string_view sdp, const net::ip::address &local);
    // Closes the socket and lets go of what the channel held.
    void close();
    bool open() const { return channel_ && channel_->open(); }

private:
    void receive();
    void tick();
    void ended(channel::ChannelEnd end, const std::string &reason);
    void end_here(const std::string &reason);

    net::any_io_executor executor_;
    InputBoard &board_;
    SourceId source_;
    std::string peer_;
    Hooks hooks_;
    std::unique_ptr<net::ip::udp::socket> socket_;
    net::steady_timer ticker_;
    std::unique_ptr<channel::PageChannel> channel_;
    std::array<uint8_t, 2048> datagram_{};
    net::ip::udp::endpoint from_;
    RateLimit datagrams_;
    std::optional<BoardClock::time_point> flooding_since_;
    RateLimit offers_;
    // Bumped at each close, so that a handler of an earlier socket does nothing.
    unsigned generation_ = 0;
};
