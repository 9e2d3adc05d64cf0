// One connected controller page: its WebSocket, its slot and its input
// source on the board. Whatever ends it (the page closing, a lost
// connection, a long silence, a broken or flooding frame, the panel
// stopping) releases everything it held, at that moment; one closed for a
// broken or flooding frame also loses the coins and scans the game has not
// taken yet. Silence past the heartbeat time-out releases too but keeps the
// connection: the page's next frames take their state again, the states it
// held back in the silence taken as one, the newest. The session wakes only
// for its frames, its writes and its next deadline.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "controller_channel.h"
#include "input_board.h"
#include "named_close_stream.h"
#include "net_types.h"
#include "open_connections.h"
#include "rate_limit.h"
#include "registration.h"
#include "session_parts.h"

class ControllerSession : public Connection, public std::enable_shared_from_this<ControllerSession> {
public:
    ControllerSession(tcp::socket socket, ControllerParts parts);

    void start(http::request<http::empty_body> upgrade);
    void force_close() override;

    // Queues the latest LED bytes; older unsent ones are dropped.
    void send_leds(const std::array<uint8_t, LED_BYTES> &leds);
    // Which inputs are active, for the page to show; only the latest waits.
    void send_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame);
    // Ends the controller with a close frame carrying `code` and `reason`.
    void close(wire::CloseCode code, const std::string &reason);

    SourceId source() const { return source_; }
    // Released for missing heartbeats and not heard from since.
    bool silent() const { return silent_; }
    const std::string &peer() const { return peer_; }

private:
    using Timer = net::basic_waitable_timer<BoardClock>;

    void on_accepted(beast::error_code error);
    void read();
    void on_read(beast::error_code error);
    void handle_frame();
    void note_latency(BoardClock::time_point arrived);
    // Starts the next write, of the most urgent frame waiting.
    void flush();
    // The next time a heartbeat or a write is overdue; the timer armed for it.
    BoardClock::time_point next_deadline() const;
    void watch();
    // Releases what a silent controller holds; closes one silent far too long.
    void check_heartbeat(BoardClock::time_point now);
    // Closes a controller that has not taken what was sent it for too long:
    // its queue stays bounded, and it holds nothing while it does not read.
    void check_reading(BoardClock::time_point now);
    // Frames held back in a silence: their newest state is taken once they end.
    void catch_up(BoardClock::time_point now);
    void end_catch_up();
    // Closes a controller that broke the rules; its coins and scans go too.
    void close_for_violation(unsigned long long &count, wire::CloseCode code, const std::string &reason);
    void failed_for_violation(const std::string &why);
    void withdraw_one_shots();
    void leave(const std::string &why);
    // Ends a connection the library failed: the held close frame goes with
    // `why` as its reason.
    void failed(const std::string &why);
    // The page's offer of a data channel, and what the channel says back.
    void on_channel_offer(std::span<const uint8_t> sdp);

    websocket::stream<NamedCloseStream> socket_;
    ControllerParts parts_;
    Registration open_;
    std::string peer_;
    beast::flat_buffer buffer_;
    SourceId source_ = 0;
    bool joined_ = false;
    bool closing_ = false;
    BoardClock::time_point last_frame_;
    bool silent_ = false;  // released for silence, still connected
    RateLimit rate_;
    Timer watch_timer_;
    bool watching_ = false;
    BoardClock::time_point watching_for_{};

    // Frames held back in a silence, arriving now: the newest state waits.
    bool catching_up_ = false;
    BoardClock::time_point catch_up_began_{};
    std::optional<wire::TouchState> held_back_state_;
    Timer catch_up_timer_;
    bool catch_up_armed_ = false;

    // One write at a time; what waits is only the newest of each kind.
    bool writing_ = false;
    BoardClock::time_point write_started_;
    // A close handshake that a peer never lets through is cut at this timer.
    Timer close_deadline_;
    bool hello_waiting_ = false;
    bool echo_waiting_ = false;
    std::array<uint8_t, wire::HEARTBEAT_ECHO_SIZE> waiting_echo_{};
    bool leds_waiting_ = false;
    std::array<uint8_t, wire::LEDS_SIZE> waiting_leds_{};
    bool inputs_waiting_ = false;
    std::array<uint8_t, wire::INPUTS_SIZE> waiting_inputs_{};
    std::array<uint8_t, wire::LEDS_SIZE> outgoing_{};
    size_t outgoing_size_ = 0;
    // The data channel, while the page has one; its answer or end waits here.
    std::shared_ptr<ControllerChannel> channel_;
    std::optional<std::vector<uint8_t>> channel_frame_waiting_;
    std::vector<uint8_t> channel_frame_out_;
};
