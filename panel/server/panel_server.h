// The panel's server: a listener that accepts connections, HTTP sessions
// that serve the built-in pages and turn WebSocket upgrades with the right
// code into controllers, the room of joined controllers, and the tick that
// looks after them.
//
// The panel's threads (the one place they are described; the other files
// point here):
// - The panel's thread calls io_context::run. Every handler of every
//   session, the listener, the room, the tick, the board's timer and every
//   announcement of a change run on it, one at a time: that is why no strand
//   and no lock guard them.
// - The keyboard's sampler thread writes the block itself, through
//   InputBoard::set_touch_from_elsewhere under the board's lock, so that a
//   key reaches the game without waiting for the panel's thread; it then
//   posts the news of the change (InputBoard::announce_change) to that thread.
// - The console-close handler, on a thread of the system's, posts the
//   panel's stop to the panel's thread and waits for it; should that thread
//   not answer within ConsoleCloseGuard::STOP_WAIT, it releases every level
//   in the block itself before the process is ended.
// - The stop signal's watcher and the console's key reader only post work
//   to the panel's thread with net::post.
#pragma once

#include <array>
#include <string>

#include "controller_room.h"
#include "input_board.h"
#include "listener.h"
#include "net_types.h"
#include "open_connections.h"
#include "panel_stats.h"
#include "room_tick.h"
#include "session_parts.h"
#include "strangers.h"

struct PanelSettings {
    net::ip::address_v4 bind_address;
    unsigned short port = 0;
    unsigned controllers = 1;
    std::string pairing_code;
    bool code_kept = false;  // remembered across restarts (--remember)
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
    const std::string &pairing_code() const { return gate_.pairing_code; }
    // From now on only `code` pairs: every controller is dropped, releasing
    // what it held, and every connection still in its HTTP phase is closed.
    void change_pairing_code(const std::string &code);
    PanelStats &stats() { return stats_; }
    // "N connections without the code closed (...)", for the stop summary.
    std::string strangers_summary() const { return strangers_.tally_summary(); }
    bool stopping() const { return connections_.stopping(); }
    // Tells every page, and every page that joins later, which inputs are active.
    void show_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame) { room_.show_inputs(frame); }

private:
    void watch_for_floods();

    PanelSettings settings_;
    PanelStats stats_;
    OpenConnections connections_;
    OpenConnections pages_;  // the connections still in their HTTP phase
    ControllerRoom room_;
    RoomTick tick_;
    Listener listener_;
    RequestGate gate_;
    Strangers strangers_;
    ControllerParts controller_parts_;
    net::steady_timer stop_timer_;
    net::steady_timer flood_timer_;
};
