// Keys by name: the names a layout file may use for Windows virtual-key
// codes, and the name the panel shows for a code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The code a name stands for, in any letter case: letters, digits, F1-F24,
// NUMPAD0-9, the punctuation keys of a US layout (SEMICOLON, COMMA, ...),
// the editing and arrow keys; or a number from 1 to 254, decimal or 0x hex.
std::optional<uint8_t> virtual_key_from_name(std::string_view name);

// The table's name of a code, or its number in hex (0x..) when it has none.
std::string virtual_key_name(uint8_t code);

// A short reminder of what names there are, for error messages.
extern const char KEY_NAME_HINT[];
