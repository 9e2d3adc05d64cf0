// Windows socket errors in words. Wine, and Windows without the message
// files for a language, give "Unknown error (10048)" for them.
#pragma once

#include <string>
#include <string_view>

// "address already in use (Windows socket error 10048)" for the errors a
// server meets; `system_text`, the system's own words, for any other code.
std::string socket_error_text(int code, std::string_view system_text);

// What a player can do when listening failed with `code`.
std::string listen_failure_advice(int code);
