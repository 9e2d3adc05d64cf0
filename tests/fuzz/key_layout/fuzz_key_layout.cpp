// The panel's key-layout file: any text gives a layout or a KeyLayoutError
// that names the file and a line of it, never another failure. A layout
// that loads binds each key once, presses at 1 to 255, shows each key by a
// name that reads back as the same key, and reads back the same from the
// file the panel writes for it.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "held_keys.h"
#include "key_layout.h"
#include "key_names.h"

namespace {

const std::string FILE_NAME = "pads.ini";

size_t line_count(std::string_view text)
{
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

void check_refusal(const KeyLayoutError &error, std::string_view text)
{
    std::string_view message = error.what();
    std::string_view prefix = "pads.ini line ";
    FUZZ_CHECK(message.substr(0, prefix.size()) == prefix);
    size_t line = std::stoul(std::string(message.substr(prefix.size())));
    FUZZ_CHECK(line >= 1 && line <= line_count(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    KeyLayout layout;
    try {
        layout = parse_key_layout(text, FILE_NAME);
    } catch (const KeyLayoutError &error) {
        check_refusal(error, text);
        return 0;
    }
    FUZZ_CHECK(layout.pressure >= 1);

    std::set<uint8_t> keys;
    size_t bound = 0;
    auto look_at = [&](uint8_t code) {
        if (code == 0) return;
        ++bound;
        keys.insert(code);
        FUZZ_CHECK(virtual_key_from_name(virtual_key_name(code)) == code);
    };
    for (uint8_t code : layout.cells)
        look_at(code);
    for (uint8_t code : layout.beams)
        look_at(code);
    FUZZ_CHECK(keys.size() == bound);
    FUZZ_CHECK(key_layout_binds_anything(layout) == (bound != 0));
    FUZZ_CHECK(bound_keys(layout).count() == bound);

    KeyLayout again = parse_key_layout(key_layout_text(layout), FILE_NAME);
    FUZZ_CHECK(again == layout);
    return 0;
}
