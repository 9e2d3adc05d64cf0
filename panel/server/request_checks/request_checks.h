// Checks on an incoming HTTP request before the panel answers it: whose host
// it names, where the page that makes it was loaded from, and its code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The path of a request target, without its query.
std::string_view target_path(std::string_view target);

// The raw value of `name` in the target's query, if the query has it.
std::optional<std::string_view> query_value(std::string_view target, std::string_view name);

// True when the Host header names the address the connection came in on
// (or "localhost" for a loopback connection) and the panel's port. A page
// reached under any other name (a rebound DNS name, say) is not served.
bool host_is_served(std::string_view host_header, std::string_view local_address, bool local_is_loopback,
                    unsigned port);

// True when the Origin header is the panel's own page: "http://" + the host.
bool origin_matches(std::string_view origin_header, std::string_view host_header);
