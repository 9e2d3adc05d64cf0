// What the sessions share, each taking only the part it uses: the HTTP
// phase checks requests against the code and the port it was reached on; a
// controller joins the room and writes to the board.
#pragma once

#include <string>

#include "controller_room.h"
#include "input_board.h"
#include "open_connections.h"
#include "panel_stats.h"

struct RequestGate {
    std::string pairing_code;  // the owner may draw a new one while the panel runs
    unsigned short port = 0;
    bool code_kept = false;  // --remember: the refusal page's words follow it
};

struct ControllerParts {
    ControllerRoom &room;
    InputBoard &board;
    PanelStats &stats;
    OpenConnections &connections;
};
