// The panel's time-outs and limits, in one place, since the page and the
// user guide quote them.
#pragma once

#include <chrono>
#include <cstddef>

using namespace std::chrono_literals;

// A connection that has not shown the code has this long from its accept
// for its one request and answer; a paired one, for each request.
constexpr auto REQUEST_TIMEOUT = 5s;
// The page sends a heartbeat four times a second; a controller that sends
// nothing for this long has everything it held released. Its connection
// stays open: on Wi-Fi a stall of a second grows into more than this while
// TCP backs off its retransmissions, and the song goes on when frames come.
constexpr auto HEARTBEAT_TIMEOUT = 1500ms;
// A controller silent this long is taken for gone and closed.
constexpr auto SILENT_CLOSE_AFTER = 15s;
// Connections that have not shown the code: from one peer address, and
// from all together. A new one makes room by closing the oldest.
constexpr size_t STRANGERS_PER_PEER = 4;
constexpr size_t MAX_STRANGERS = 16;
// Connections the system holds for the panel before it accepts them. A
// short queue is what keeps a connect-and-close flood from shutting a
// player out: with the system's largest (thousands) the flood keeps it
// full and a player's connection waits out retries of 1, 3, 7 s; with a
// short one the flood's own connections wait out those retries instead.
constexpr int LISTEN_BACKLOG = 64;
// Messages a controller may send: on average, and at once.
constexpr double MESSAGES_PER_SECOND = 1000;
constexpr double MESSAGE_BURST = 500;
// Frames that come after a silence this long were held back (the page beats
// four times a second): a stall on the network, or the panel paused. They
// may come as fast as the page could have sent them in the silence, and
// their states are taken as one, the newest, rather than played in order.
constexpr auto HELD_BACK_AFTER = 500ms;
// Held-back frames come back to back; the first pause this long ends them,
// and the newest state among them is taken then, or once they have come
// for CATCH_UP_LONGEST, whichever is first.
constexpr auto CATCH_UP_QUIET = 3ms;
constexpr auto CATCH_UP_LONGEST = 50ms;
// LED frames go to the pages at most this often (about 60 a second) while
// the game changes them or a controller holds something (the same tick
// writes again what a plug-in's start cleared).
constexpr auto TICK_INTERVAL = 16667us;
// LEDs that stood still this long (menus, attract screens) stop the tick:
// they are looked at again only when a page's frame comes (its heartbeat,
// four times a second), and the first change starts the tick again.
constexpr auto QUIET_AFTER = 1s;
// A controller page's socket send buffer: a few LED frames. Past it the
// session keeps only the newest of each kind of frame.
constexpr int CONTROLLER_SEND_BUFFER = 8192;
// A controller whose write has not gone out for this long takes nothing it
// is sent (a hung page, a client that never reads): it is closed.
constexpr auto NOT_READING_TIMEOUT = 4s;
// A close handshake the panel began ends by this time, answered or not.
constexpr auto CLOSE_DEADLINE = 2s;
// The console's flood line: every FLOOD_REPORT_INTERVAL, when at least
// FLOOD_THRESHOLD connections without the code were closed in it (a page and
// its retries make a handful). Addresses are counted up to FLOOD_PEERS_NAMED.
constexpr auto FLOOD_REPORT_INTERVAL = 5s;
constexpr size_t FLOOD_THRESHOLD = 50;
constexpr size_t FLOOD_PEERS_NAMED = 1024;
// Largest request head read; the page's requests are far smaller.
constexpr size_t MAX_REQUEST_HEAD = 8192;
// Closing a connection at stop: how long its close handshake may take.
constexpr auto STOP_GRACE = 500ms;
