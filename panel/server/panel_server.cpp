#include "panel_server.h"

#include <vector>

#include "controller_session.h"
#include "http_session.h"
#include "console_output.h"
#include "panel_limits.h"

PanelServer::PanelServer(net::io_context &io, shared_block &block, InputBoard &board, PanelSettings settings)
    : io_(io),
      block_(block),
      board_(board),
      settings_(std::move(settings)),
      acceptor_(io),
      tick_timer_(io),
      stop_timer_(io)
{
    tcp::endpoint endpoint(settings_.bind_address, settings_.port);
    acceptor_.open(endpoint.protocol());
    // No SO_REUSEADDR: on Windows it would let a second program take the port.
    acceptor_.set_option(net::socket_base::reuse_address(false));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    port_ = acceptor_.local_endpoint().port();
}

void PanelServer::start()
{
    accept();
}

void PanelServer::accept()
{
    acceptor_.async_accept(net::make_strand(io_), [this](beast::error_code error, tcp::socket socket) {
        if (error) {
            if (!stopping_ && error != net::error::operation_aborted) accept();
            return;
        }
        if (connections_.size() >= settings_.controllers + MAX_WAITING_CONNECTIONS) {
            beast::error_code ignored;
            socket.close(ignored);  // too many at once: a flood cannot take every slot
        } else {
            socket.set_option(tcp::no_delay(true));
            std::make_shared<HttpSession>(std::move(socket), *this)->start();
        }
        accept();
    });
}

bool PanelServer::join(const std::shared_ptr<ControllerSession> &controller)
{
    if (stopping_ || controllers_.size() >= settings_.controllers) {
        return false;
    }
    controllers_.insert(controller);
    // A new page gets the LEDs as they stand, then every change.
    std::copy_n(block_.slider_leds, LED_BYTES, last_leds_.begin());
    controller->send_leds(last_leds_);
    if (last_inputs_[0] != 0) controller->send_inputs(last_inputs_);
    if (!ticking_) {
        ticking_ = true;
        schedule_tick();
    }
    return true;
}

void PanelServer::leave(ControllerSession *controller, const std::string &why)
{
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (it->get() == controller) {
            say("controller from " + controller->peer() + " left: " + why + " (" +
                      std::to_string(controllers_.size() - 1) + " connected)");
            controllers_.erase(it);
            return;
        }
    }
}

void PanelServer::schedule_tick()
{
    bool quiet = std::chrono::steady_clock::now() - last_led_change_ > QUIET_AFTER;
    tick_timer_.expires_after(quiet ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(QUIET_TICK_INTERVAL)
                                    : std::chrono::duration_cast<std::chrono::steady_clock::duration>(TICK_INTERVAL));
    tick_timer_.async_wait([this](beast::error_code error) {
        if (error || stopping_) {
            ticking_ = false;
            return;
        }
        tick();
        if (controllers_.empty()) {
            ticking_ = false;  // nothing to push and nothing to watch: idle for free
            return;
        }
        schedule_tick();
    });
}

void PanelServer::tick()
{
    // Copied: a silent controller leaves the set while it is closed.
    std::vector<std::shared_ptr<ControllerSession>> controllers(controllers_.begin(), controllers_.end());
    auto now = std::chrono::steady_clock::now();
    for (const auto &controller : controllers) {
        controller->check_heartbeat(now);
    }
    board_.restore_lost_levels();

    std::array<uint8_t, LED_BYTES> leds;
    const volatile uint8_t *source = block_.slider_leds;
    for (size_t i = 0; i < LED_BYTES; ++i) {
        leds[i] = source[i];
    }
    if (leds != last_leds_) {
        last_leds_ = leds;
        last_led_change_ = now;
        for (const auto &controller : controllers_) {
            controller->send_leds(leds);
        }
    }
}

void PanelServer::show_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame)
{
    if (frame == last_inputs_) return;
    last_inputs_ = frame;
    for (const auto &controller : controllers_) {
        controller->send_inputs(frame);
    }
}

void PanelServer::stop()
{
    if (stopping_) {
        return;
    }
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    tick_timer_.cancel();
    std::vector<std::shared_ptr<ControllerSession>> controllers(controllers_.begin(), controllers_.end());
    for (const auto &controller : controllers) {
        controller->close(static_cast<uint16_t>(websocket::close_code::going_away), "the panel stopped");
    }
    // Whatever has not closed by itself after a short grace is cut.
    stop_timer_.expires_after(STOP_GRACE);
    stop_timer_.async_wait([this](beast::error_code) {
        std::vector<Connection *> open(connections_.begin(), connections_.end());
        for (Connection *connection : open) {
            connection->force_close();
        }
    });
}
