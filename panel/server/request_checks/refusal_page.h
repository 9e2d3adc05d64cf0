// The small page a refused browser shows: what was refused, why, and what
// the player can do about it, in the panel's own look. Self-contained (inline
// style, no script), so it shows under the panel's strict content policy.
#pragma once

#include <string>
#include <string_view>

#include "request_routing.h"

struct RefusalWords {
    std::string title;  // also the plain-text reason, for the console and tests
    std::string why;
    std::string what_to_do;
};

// `host` is the Host header the request named (shown, escaped, for a foreign
// host); `code_kept` says whether the panel keeps its code across restarts.
RefusalWords refusal_words(Refusal refusal, std::string_view host, bool code_kept);

std::string refusal_page(const RefusalWords &words);

// `text` with &, <, >, " and ' written as HTML entities.
std::string html_escaped(std::string_view text);
