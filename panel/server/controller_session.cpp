/*
 * Runs one page's WebSocket connection from the accepted upgrade to its end. A session that gets a
 * slot in the room adds a source to the input board; its read loop then feeds the page's messages
 * to that source, while flush sends what waits for the page, one write at a time. One watch timer
 * looks for a page that has gone silent or stopped reading. However the session ends, leave gives
 * back the source and the slot once. Pending reads, writes and timers hold a shared pointer that
 * keeps the session alive.
 */
#include "controller_session.h"

#include <windows.h>

#include <algorithm>
#include <span>

#include "console_output.h"
#include "panel_limits.h"
#include "performance_clock.h"
#include "protocol_violations.h"

namespace {

std::string milliseconds_text(BoardClock::duration span)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) + " ms";
}

std::string plural(size_t count, const char *word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

ControllerSession::ControllerSession(tcp::socket socket, ControllerParts parts)
    : socket_(std::move(socket)), parts_(parts), open_(parts_.connections.open(this)),
      rate_(MESSAGES_PER_SECOND, MESSAGE_BURST, HELD_BACK_AFTER), watch_timer_(socket_.get_executor()),
      catch_up_timer_(socket_.get_executor()), close_deadline_(socket_.get_executor())
{
    beast::error_code error;
    tcp::socket &tcp_socket = beast::get_lowest_layer(socket_).socket();
    tcp::endpoint remote = tcp_socket.remote_endpoint(error);
    peer_ = error ? std::string("a browser") : remote.address().to_string();
    // What waits for a page that does not read stays small: the system's
    // buffer takes a few frames, and the session keeps only the newest.
    tcp_socket.set_option(net::socket_base::send_buffer_size(CONTROLLER_SEND_BUFFER), error);
}

// Ends the TCP connection without a closing handshake. The pending read and write then complete
// with an error and let go of the session.
void ControllerSession::force_close()
{
    close_deadline_.cancel();
    watch_timer_.cancel();
    catch_up_timer_.cancel();
    beast::error_code ignored;
    tcp::socket &socket = beast::get_lowest_layer(socket_).socket();
    // Under Wine a write still waiting keeps the connection open past the
    // close; cancelled first, it lets go.
    socket.cancel(ignored);
    socket.close(ignored);
}

void ControllerSession::start(http::request<http::empty_body> upgrade)
{
    // The TCP stream's own timer would otherwise still cut the connection; from here the time-outs
    // set on the WebSocket count.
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
        // The callback lives in socket_, a member, so a plain `this` is enough. The read that ends
        // later calls leave again, to no effect.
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
    // Silence is counted from here, so a page that connects and sends nothing goes silent too.
    last_frame_ = BoardClock::now();
    if (!parts_.room.join(shared_from_this())) {
        ++parts_.stats.turned_away;
        say("controller from " + peer_ + " turned away: the panel is in use (" +
            plural(parts_.room.count(), "controller") + " connected, --controllers " +
            std::to_string(parts_.room.limit()) + ")");
        close(wire::CloseCode::in_use,
              "in use: " + plural(parts_.room.count(), "controller") + " already connected, and the panel takes " +
                  std::to_string(parts_.room.limit()) + "; close another page, or press N in the panel's console");
        // Frames that still arrive are read and dropped, as closing_ is set. The session never
        // joined, so its leave touched neither the board nor the room.
        read();
        return;
    }
    joined_ = true;
    source_ = parts_.board.add_source();
    say("controller connected from " + peer_ + " (" + plural(parts_.room.count(), "controller") + " now)");
    hello_waiting_ = true;
    flush();
    // flush arms the watch only when it starts a write; with one already under way it returns
    // early.
    watch();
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
            // Leaves with this reason first, since failed would log its empty one.
            leave("the page closed the connection");
            failed("");
        } else if (error == websocket::error::message_too_big) {
            failed_for_violation("a message larger than any the page sends");
        } else if (auto violation = protocol_violation(error)) {
            failed_for_violation(*violation);
        } else {
            leave("the connection was lost (" + error.message() + ")");
        }
        return;
    }
    if (!closing_) {
        handle_frame();
        // After the frame's own write: the LEDs' look waits for it.
        parts_.room.frame_arrived();
    }
    // The next read appends to the buffer, so a message left in it would run into the one after.
    buffer_.consume(buffer_.size());
    read();
}

// Takes one message through the checks in order: silence, rate, message kind, catch-up, then the
// message itself. Any message counts as a sign of life, even one that is then refused, and the
// silence is measured before last_frame_ moves.
void ControllerSession::handle_frame()
{
    // One clock for the silence, the rate and the latency stamp.
    BoardClock::time_point now = BoardClock::now();
    BoardClock::duration silence = now - last_frame_;
    if (silent_) {
        silent_ = false;
        say("controller from " + peer_ + " back after " + milliseconds_text(silence) +
            " silent: taking its state again");
    }
    last_frame_ = now;
    ++parts_.stats.frames;
    if (!rate_.take(now)) {
        close_for_violation(parts_.stats.closed_flooding, wire::CloseCode::policy_error,
                            "too many messages: at most " + std::to_string(static_cast<int>(MESSAGES_PER_SECOND)) +
                                " a second");
        return;
    }
    if (!socket_.got_binary()) {
        close_for_violation(parts_.stats.closed_malformed, wire::CloseCode::bad_payload, "binary messages only");
        return;
    }
    // After a gap this long, frames may arrive in a burst of old states. Catching up begins before
    // this frame is decoded, so that this one can be held back as well.
    if (silence >= HELD_BACK_AFTER) catch_up(now);
    auto data = buffer_.cdata();
    std::span<const uint8_t> frame(static_cast<const uint8_t *>(data.data()), data.size());
    if (!frame.empty() && frame[0] == static_cast<uint8_t>(wire::ChannelMessage::channel_offer)) {
        on_channel_offer(frame.subspan(1));
        return;
    }
    wire::Decoded decoded = wire::decode(frame);
    // While catching up only the newest touch state is kept; other messages pass at once. Of five
    // states in a burst, the first is stored, the next four each replace the one before and count
    // as collapsed, so the board sees only the fifth.
    if (catching_up_ && std::holds_alternative<wire::TouchState>(decoded)) {
        if (now - catch_up_began_ < CATCH_UP_LONGEST) {
            if (held_back_state_) ++parts_.stats.collapsed_states;
            held_back_state_ = std::get<wire::TouchState>(decoded);
            return;
        }
        // The burst has lasted too long: the held state is applied now, and this newer one follows
        // it below, so their order is kept.
        end_catch_up();
    }
    // A release the page sent after the state held back makes that state old news.
    if (catching_up_ && std::holds_alternative<wire::Release>(decoded)) held_back_state_.reset();
    FrameOutcome outcome = apply_page_message(parts_.board, source_, decoded);
    switch (outcome.kind) {
    case FrameOutcome::applied:
        if (frame[0] == static_cast<uint8_t>(wire::PageMessage::state)) note_latency(now);
        break;
    case FrameOutcome::repeated:
        ++parts_.stats.repeated_states;
        break;
    case FrameOutcome::heartbeat_received:
        // There is room for one echo: a newer heartbeat replaces an echo not yet sent.
        echo_waiting_ = true;
        waiting_echo_ = wire::encode_heartbeat_echo(outcome.heartbeat);
        flush();
        break;
    case FrameOutcome::unknown_type:
        ++parts_.stats.unknown_frames;
        break;
    case FrameOutcome::malformed:
        close_for_violation(parts_.stats.closed_malformed, wire::CloseCode::protocol_error, outcome.close_reason);
        break;
    }
}

void ControllerSession::note_latency(BoardClock::time_point arrived)
{
    // Stamped at the block write, before the inputs echo the change.
    BoardClock::time_point written = parts_.board.last_written_at();
    // A last write older than the frame is not this frame's work and gives no sample. For a frame
    // that arrived at 100 ms, a write at 102 ms adds 2 ms, and one at 80 ms adds nothing.
    if (written >= arrived) parts_.stats.add_frame_latency(written - arrived);
}

// Begins catching up, or goes on with it, using a single timer. If CATCH_UP_QUIET were 50 ms and
// frames came at 0 and 30 ms, the timer would fire at 50, find only 20 ms of quiet and arm again
// for 80. catch_up_began_ stays at the first frame, so a page that never pauses still reaches
// CATCH_UP_LONGEST.
void ControllerSession::catch_up(BoardClock::time_point now)
{
    if (!catching_up_) {
        catching_up_ = true;
        catch_up_began_ = now;
    }
    if (catch_up_armed_) return;  // it looks at the last frame's time when it fires
    catch_up_armed_ = true;
    catch_up_timer_.expires_at(now + CATCH_UP_QUIET);
    catch_up_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
        // Cleared first, or the catch_up call below would return without arming the timer again.
        self->catch_up_armed_ = false;
        if (error || !self->catching_up_ || self->closing_) return;
        BoardClock::time_point now = BoardClock::now();
        if (now - self->last_frame_ < CATCH_UP_QUIET && now - self->catch_up_began_ < CATCH_UP_LONGEST) {
            self->catch_up(self->last_frame_);
        } else {
            self->end_catch_up();
        }
    });
}

// Hands the newest state held back to the board, if there is one. After leave the source is gone
// from the board, hence the look at joined_. A state applied here gives no latency sample.
void ControllerSession::end_catch_up()
{
    catching_up_ = false;
    if (!held_back_state_ || !joined_) return;
    wire::TouchState newest = *held_back_state_;
    held_back_state_.reset();
    if (!parts_.board.set_touch(source_, newest)) ++parts_.stats.repeated_states;
}

// Overwrites LEDs not yet sent, so a slow page gets the newest ones and no backlog. send_inputs
// does the same.
void ControllerSession::send_leds(const std::array<uint8_t, LED_BYTES> &leds)
{
    waiting_leds_ = wire::encode_leds(leds);
    leds_waiting_ = true;
    flush();
}

void ControllerSession::send_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame)
{
    waiting_inputs_ = frame;
    inputs_waiting_ = true;
    flush();
}

// Starts the next write if none is under way: the stream allows one at a time. Each completed
// write calls flush again, so whatever gathered meanwhile goes out by urgency, one frame per
// write. Once closing_ is set nothing more is started.
void ControllerSession::flush()
{
    if (writing_ || closing_) {
        return;
    }
    const auto hello = wire::encode_hello(static_cast<unsigned>(std::chrono::milliseconds(HEARTBEAT_TIMEOUT).count()));
    struct Waiting {
        // A reference, so that clearing it below clears the session's own flag.
        bool &waiting;
        std::span<const uint8_t> frame;
    };
    // The most urgent first: the hello, then an echo, whose delay the page
    // shows as its round trip.
    Waiting kinds[] = {{hello_waiting_, hello},
                       {echo_waiting_, waiting_echo_},
                       {leds_waiting_, waiting_leds_},
                       {inputs_waiting_, waiting_inputs_}};
    auto next = std::find_if(std::begin(kinds), std::end(kinds), [](const Waiting &kind) { return kind.waiting; });
    net::const_buffer out;
    if (next != std::end(kinds)) {
        // The bytes must stay unchanged until the write completes, but `hello` is a local and the
        // waiting frames may be overwritten by newer ones; hence the copy.
        outgoing_size_ = std::copy(next->frame.begin(), next->frame.end(), outgoing_.begin()) - outgoing_.begin();
        next->waiting = false;
        out = net::buffer(outgoing_.data(), outgoing_size_);
    } else if (channel_frame_waiting_) {
        // The channel's answer or end, of no fixed size, comes last.
        channel_frame_out_ = std::move(*channel_frame_waiting_);
        // Moving the frame out leaves the optional set, and the empty frame would be sent next.
        channel_frame_waiting_.reset();
        out = net::buffer(channel_frame_out_);
    } else {
        return;
    }
    writing_ = true;
    write_started_ = BoardClock::now();
    // The write brings a deadline of its own, which may come before the one armed.
    watch();
    socket_.async_write(out, [self = shared_from_this()](beast::error_code error, size_t) {
        self->writing_ = false;
        // After a failed write nothing more is sent from here; the read or the watch ends the
        // session.
        if (!error) self->flush();
    });
}

// Both silence deadlines count from the last frame: once the page is silent, the close is due
// SILENT_CLOSE_AFTER after that frame, not after the silence was noticed. A write under way can
// only bring the time forward.
BoardClock::time_point ControllerSession::next_deadline() const
{
    BoardClock::time_point due = last_frame_ + (silent_ ? SILENT_CLOSE_AFTER : HEARTBEAT_TIMEOUT);
    if (writing_) due = std::min(due, write_started_ + NOT_READING_TIMEOUT);
    return due;
}

void ControllerSession::watch()
{
    if (closing_ || !joined_) return;
    BoardClock::time_point due = next_deadline();
    // A wake armed earlier looks again and arms the next: frames that push
    // the deadline back cost no timer each.
    if (watching_ && watching_for_ <= due) return;
    watching_ = true;
    watching_for_ = due;
    // Moving the expiry cancels the earlier wait. Its handler gets an error and returns without
    // touching watching_, which by then stands for the new wait.
    watch_timer_.expires_at(due);
    watch_timer_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error) return;  // armed earlier, or closed
        self->watching_ = false;
        BoardClock::time_point now = BoardClock::now();
        self->check_heartbeat(now);
        self->check_reading(now);
        self->watch();
    });
}

// Silence has two steps: first the page's inputs are released while it keeps its source and slot,
// later the connection is closed. The longer limit is tested first, so a late wake that finds both
// passed closes at once. silent_ makes the release happen once per silence.
void ControllerSession::check_heartbeat(BoardClock::time_point now)
{
    if (closing_ || !joined_) return;
    if (now - last_frame_ >= SILENT_CLOSE_AFTER) {
        ++parts_.stats.closed_silent;
        close(wire::CloseCode::silent,
              "no heartbeat for " + milliseconds_text(SILENT_CLOSE_AFTER) + ": everything it held was released");
    } else if (!silent_ && now - last_frame_ >= HEARTBEAT_TIMEOUT) {
        silent_ = true;
        ++parts_.stats.silences;
        parts_.board.release(source_);
        say("controller from " + peer_ + " silent for " + milliseconds_text(HEARTBEAT_TIMEOUT) +
            ": released everything it held; the connection stays open");
    }
}

void ControllerSession::check_reading(BoardClock::time_point now)
{
    // check_heartbeat may just have closed the session; joined_ is then false, and it is not
    // counted a second time.
    if (!joined_ || !writing_ || now - write_started_ < NOT_READING_TIMEOUT) return;
    ++parts_.stats.closed_not_reading;
    leave("it took nothing sent to it for " + milliseconds_text(NOT_READING_TIMEOUT) +
          ": everything it held was released");
    // A close frame would wait behind what it does not read.
    closing_ = true;
    force_close();
}

// Withdrawing comes before close, whose leave removes the source: after that withdraw_one_shots
// would return without doing anything. The closing_ test keeps one session from being counted
// twice here.
void ControllerSession::close_for_violation(unsigned long long &count, wire::CloseCode code, const std::string &reason)
{
    if (closing_) return;
    ++count;
    withdraw_one_shots();
    close(code, reason);
}

// For violations the WebSocket stream found itself: the read has already failed, so the session
// ends through failed instead of close. The one-shots again go first, while the source still
// exists.
void ControllerSession::failed_for_violation(const std::string &why)
{
    ++parts_.stats.closed_malformed;
    withdraw_one_shots();
    failed(why);
}

void ControllerSession::withdraw_one_shots()
{
    if (!joined_) return;
    Withdrawn withdrawn = parts_.board.withdraw_one_shots(source_);
    if (withdrawn.coins == 0 && withdrawn.scans == 0) return;
    say("controller from " + peer_ + " broke the rules: withdrew its " + plural(withdrawn.coins, "coin") + " and " +
        plural(withdrawn.scans, "scan request") + " the game had not taken");
}

// Starts an orderly close. The board and the room are let go of at once, without waiting for the
// page to answer, and the read loop drops what still comes in.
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
    // Not cancelled when the page answers the close: the timer may then find the socket already
    // closed, and force_close ignores the errors.
    close_deadline_.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error) self->force_close();
    });
    // A close reason may hold at most 123 bytes.
    std::string said = reason.substr(0, 123);
    // The code takes 2 of the 125 bytes a control frame may carry, which leaves 123: a reason of
    // 130 bytes loses its last 7 here, while leave was given the whole text.
    socket_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), said),
                        [self = shared_from_this()](beast::error_code) {});
}

void ControllerSession::failed(const std::string &why)
{
    leave(why);
    socket_.next_layer().send_held_close(why, shared_from_this());
}

// Passes the page's SDP to the session's channel, made at the first offer and kept for later ones,
// so that its limit on offers counts across them.
void ControllerSession::on_channel_offer(std::span<const uint8_t> sdp)
{
    if (!joined_) return;
    if (!channel_) {
        ControllerChannel::Hooks hooks;
        // The session owns the channel and the channel owns these hooks: a shared pointer in them
        // would be a cycle that keeps both alive.
        std::weak_ptr<ControllerSession> session = weak_from_this();
        hooks.send_frame = [session](std::vector<uint8_t> frame) {
            if (auto self = session.lock(); self && !self->closing_) {
                // Only one such frame waits; a newer one replaces it.
                self->channel_frame_waiting_ = std::move(frame);
                self->flush();
            }
        };
        // As on the WebSocket: a page over the channel's rates floods, one
        // that breaks its format is malformed, and either loses its coins.
        hooks.close_controller = [session](wire::CloseCode code, const std::string &reason) {
            if (auto self = session.lock()) {
                auto &count = code == wire::CloseCode::policy_error ? self->parts_.stats.closed_flooding
                                                                    : self->parts_.stats.closed_malformed;
                self->close_for_violation(count, code, reason);
            }
        };
        channel_ =
            std::make_shared<ControllerChannel>(socket_.get_executor(), parts_.board, source_, peer_, std::move(hooks));
    }
    beast::error_code error;
    // The address at which the page reached the panel; the channel binds its UDP socket to the
    // same one.
    auto local = beast::get_lowest_layer(socket_).socket().local_endpoint(error);
    if (error) return;
    channel_->offer({reinterpret_cast<const char *>(sdp.data()), sdp.size()}, local.address());
}

// Gives back what the session holds, but leaves the connection itself to the caller. The first
// call's reason is the one logged; later calls find joined_ false and stop there.
void ControllerSession::leave(const std::string &why)
{
    if (channel_) {
        // Closed while the source is still on the board, because closing a channel that had opened
        // releases that source.
        channel_->close();
        channel_.reset();
    }
    if (!joined_) {
        return;
    }
    joined_ = false;
    catching_up_ = false;
    // Dropped, so that no state held back can reach the board for a source already removed.
    held_back_state_.reset();
    watch_timer_.cancel();
    catch_up_timer_.cancel();
    parts_.board.remove_source(source_);
    parts_.room.leave(this, why);
}
