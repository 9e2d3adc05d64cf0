/*
 * Joins the listener, the controller room and the tick into one server and runs their start and
 * stop. Each accepted socket becomes an HttpSession, which is handed the gate, the strangers and
 * the parts a controller needs. Joins and frames reported by the room drive the tick, while a
 * timer that re-arms itself reports floods until the stop.
 */
#include "panel_server.h"

#include "console_output.h"
#include "controller_session.h"
#include "http_session.h"
#include "panel_limits.h"

// The gate takes the listener's port, not the settings': with port 0 the system picks one. This
// relies on listener_ being declared before gate_.
PanelServer::PanelServer(net::io_context &io, shared_block &block, InputBoard &board, PanelSettings settings)
    : settings_(std::move(settings)), room_(settings_.controllers), tick_(io, block, room_, board),
      listener_(io, tcp::endpoint(settings_.bind_address, settings_.port)),
      gate_{settings_.pairing_code, listener_.port(), settings_.code_kept},
      strangers_(STRANGERS_PER_PEER, MAX_STRANGERS), controller_parts_{room_, board, stats_, connections_},
      stop_timer_(io), flood_timer_(io)
{
    room_.on_join([this](ControllerSession &controller) { tick_.welcome(controller); });
    room_.on_frame([this] { tick_.look(); });
}

void PanelServer::start()
{
    listener_.start([this](tcp::socket socket, const tcp::endpoint &peer) {
        // Never refused here: strangers make room for newcomers instead.
        std::make_shared<HttpSession>(std::move(socket), gate_, strangers_, pages_, controller_parts_)
            ->start(peer.address().to_string());
    });
    watch_for_floods();
}

void PanelServer::watch_for_floods()
{
    flood_timer_.expires_after(FLOOD_REPORT_INTERVAL);
    flood_timer_.async_wait([this](beast::error_code error) {
        // Cancelling cannot recall a handler that is already queued, so the flag is checked too;
        // re-arming here would keep the io_context running.
        if (error || connections_.stopping()) return;
        double seconds = std::chrono::duration<double>(FLOOD_REPORT_INTERVAL).count();
        if (auto report = strangers_.tally().flood_report(seconds)) say(*report);
        watch_for_floods();
    });
}

void PanelServer::change_pairing_code(const std::string &code)
{
    gate_.pairing_code = code;
    room_.drop_all(wire::CloseCode::going_away,
                   "the panel's owner drew a new pairing code: pair again with the new address");
    pages_.force_close_all();
}

void PanelServer::stop()
{
    if (connections_.stopping()) {
        return;
    }
    connections_.begin_stop();
    listener_.close();
    tick_.stop();
    flood_timer_.cancel();
    room_.close_all(wire::CloseCode::going_away, "the panel stopped");
    // Whatever has not closed by itself after a short grace is cut.
    stop_timer_.expires_after(STOP_GRACE);
    // The error is ignored, so even a cancelled wait cuts what is left.
    stop_timer_.async_wait([this](beast::error_code) { connections_.force_close_all(); });
}
