// The panel's server: it accepts connections, serves the built-in pages,
// hands WebSocket upgrades with the right code to controller sessions, and
// on a tick pushes the game's LEDs to every page and drops silent ones.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <set>
#include <string>

#include "input_board.h"
#include "net_types.h"
#include "panel_stats.h"

class ControllerSession;

// Every open connection, of either kind, so that a stop can end them all.
class Connection {
public:
    virtual ~Connection() = default;
    // Closes the socket at once; pending operations end with an error.
    virtual void force_close() = 0;
};

struct PanelSettings {
    net::ip::address_v4 bind_address;
    unsigned short port = 0;
    unsigned controllers = 1;
    std::string pairing_code;
};

class PanelServer {
public:
    // Opens the listening socket; throws boost::system::system_error when
    // the address or port cannot be had.
    PanelServer(net::io_context &io, shared_block &block, InputBoard &board, PanelSettings settings);

    void start();
    // Releases everything every controller holds, closes every connection
    // and stops listening; the io_context then runs out of work.
    void stop();

    unsigned short port() const { return port_; }
    const PanelSettings &settings() const { return settings_; }
    InputBoard &board() { return board_; }
    PanelStats &stats() { return stats_; }
    bool stopping() const { return stopping_; }

    // Session book-keeping. A controller takes a slot when it joins (false:
    // all slots are taken) and gives it back when it leaves.
    bool join(const std::shared_ptr<ControllerSession> &controller);
    void leave(ControllerSession *controller, const std::string &why);
    void connection_opened(Connection *connection) { connections_.insert(connection); }
    void connection_closed(Connection *connection) { connections_.erase(connection); }
    size_t controller_count() const { return controllers_.size(); }
    // Tells every page, and every page that joins later, which inputs are active.
    void show_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame);

private:
    void accept();
    void schedule_tick();
    void tick();

    net::io_context &io_;
    shared_block &block_;
    InputBoard &board_;
    PanelSettings settings_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    net::steady_timer tick_timer_;
    bool ticking_ = false;
    bool stopping_ = false;
    std::set<std::shared_ptr<ControllerSession>> controllers_;
    std::set<Connection *> connections_;
    net::steady_timer stop_timer_;
    std::array<uint8_t, LED_BYTES> last_leds_{};
    std::array<uint8_t, wire::INPUTS_SIZE> last_inputs_{};
    std::chrono::steady_clock::time_point last_led_change_{};
    PanelStats stats_;
};
