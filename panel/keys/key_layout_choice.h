// Which layout the panel plays with: --keys off, --keys FILE, or else the
// settings file next to the panel when there is one, or the built-in one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "key_layout.h"

struct KeyLayoutChoice {
    std::optional<KeyLayout> layout;  // none: the keyboard is off
    std::string origin;               // for the console: where it came from
};

// `option` is --keys' value, empty when not given; `panel_folder` holds the
// panel's exe. Throws KeyLayoutError for a file that cannot be used whole.
KeyLayoutChoice choose_key_layout(const std::string &option, const std::filesystem::path &panel_folder);
