// The panel's server: a listener that accepts connections, HTTP sessions
// that serve the built-in pages and turn WebSocket upgrades with the right
// code into controllers, the room of joined controllers, and the tick that
// pushes the game's LEDs to them and drops silent ones.
#pragma once

#include <array>
#include <string>

#include "controller_room.h"
#include "input_board.h"
#include "led_tick.h"
#include "listener.h"
#include "net_types.h"
#include "open_connections.h"
#include "panel_stats.h"
#include "session_parts.h"
#include "strangers.h"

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

    unsigned short port() const { return listener_.port(); }
    const PanelSettings &settings() const { return settings_; }
    PanelStats &stats() { return stats_; }
    bool stopping() const { return connections_.stopping(); }
    // Tells every page, and every page that joins later, which inputs are active.
    void show_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame) { room_.show_inputs(frame); }

private:
    PanelSettings settings_;
    PanelStats stats_;
    OpenConnections connections_;
    ControllerRoom room_;
    LedTick tick_;
    Listener listener_;
    RequestGate gate_;
    Strangers strangers_;
    ControllerParts controller_parts_;
    net::steady_timer stop_timer_;
};
