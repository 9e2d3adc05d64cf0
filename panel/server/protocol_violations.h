// Names for the WebSocket protocol violations that the networking library
// closes a connection for (with 1002 or 1007), so that the console names
// them as it names a broken message of the panel's own format.
#pragma once

#include <optional>
#include <string>

#include "net_types.h"

// "a frame that breaks the WebSocket protocol: an unmasked frame", or
// nothing when `error` is no protocol violation.
std::optional<std::string> protocol_violation(const beast::error_code &error);
