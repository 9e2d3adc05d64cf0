// Which key presses which slider cell and which beam, and how hard: the
// panel's keyboard layout, built in or read from its settings file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "control_levels.h"

// The page's default pressure for a touch, so a key presses as a finger does.
constexpr uint8_t DEFAULT_KEY_PRESSURE = 128;
// The settings file the panel reads when no --keys is given, next to the exe.
constexpr char KEY_LAYOUT_FILE_NAME[] = "kestrova-panel.ini";
// A larger file holds no key layout (the full one with comments is under
// 2 KB): it is refused without being read.
constexpr uintmax_t KEY_LAYOUT_MOST_BYTES = 64 * 1024;

struct KeyLayout {
    // A virtual-key code per cell and per beam; 0: no key.
    std::array<uint8_t, CELL_COUNT> cells{};
    std::array<uint8_t, BEAM_COUNT> beams{};
    uint8_t pressure = DEFAULT_KEY_PRESSURE;
    bool operator==(const KeyLayout &) const = default;
};

// A settings file that cannot be used as a whole; the text names the file
// and the line.
struct KeyLayoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Two rows of 16 keys for the cells as the cabinet pairs them (column c:
// cell 2c above, 2c + 1 below), six keys for the beams; none of them a key
// that deckgate or cardgate reads by default (1, 2, 3, space, Enter).
KeyLayout default_key_layout();

// The layout a settings file gives: section [keys] with "cellN", "beamN"
// and "pressure" settings. Only what the file binds is bound. `file_name`
// is for the messages.
KeyLayout parse_key_layout(std::string_view text, const std::string &file_name);

// A path as UTF-8 text, for messages.
std::string path_text(const std::filesystem::path &path);

// Reads and parses the file. A KeyLayoutError too, each with its own line,
// for a name that opens a device, a folder or anything else that is no
// file, a file larger than KEY_LAYOUT_MOST_BYTES, and one that cannot be read.
KeyLayout load_key_layout(const std::filesystem::path &path);

// The layout as a settings file, which parse_key_layout reads back the same.
std::string key_layout_text(const KeyLayout &layout);

bool key_layout_binds_anything(const KeyLayout &layout);
