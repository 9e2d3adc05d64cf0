// What the panel answers to one HTTP request, decided from what was found out
// about it and nothing else: no sockets here, so the choice can be tested
// alone and the session only does the reading and the writing.
#pragma once

#include <string_view>

// Why a request is refused. Each has its own words on the refusal page.
enum class Refusal {
    none,
    foreign_host,    // the Host header names something other than this panel's address
    wrong_code,      // no pairing code in the URL, or not this panel's
    foreign_origin,  // made by a page of another site (or a sandboxed one)
    no_such_socket,  // a WebSocket upgrade anywhere but /ws
    stopping,        // the panel is stopping and takes no new controller
};

struct RequestFacts {
    bool get_or_head = true;
    bool upgrade = false;   // asks for a WebSocket
    std::string_view path;  // without the query
    bool host_served = false;
    bool code_matches = false;
    bool has_origin = false;  // a typed address sends none
    bool origin_matches = false;
    bool stopping = false;
};

struct Route {
    enum Kind { serve_page, accept_controller, refuse, not_found, wrong_method } kind;
    Refusal refusal = Refusal::none;
    // For serve_page: which built-in page.
    enum Page { controller, pairing } page = controller;
    // The code was shown: the connection is no stranger any more, and may be kept alive.
    bool paired = false;
};

Route route_request(const RequestFacts &facts);
