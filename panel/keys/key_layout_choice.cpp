/*
 * Takes the first layout source that applies and returns it with a phrase telling where it came
 * from.
 */
#include "key_layout_choice.h"

#include <system_error>

KeyLayoutChoice choose_key_layout(const std::string &option, const std::filesystem::path &panel_folder)
{
    if (option == "off") return {std::nullopt, "off (--keys off)"};
    if (!option.empty()) {
        return {load_key_layout(std::filesystem::path(option)), "from " + option};
    }
    std::filesystem::path beside = panel_folder / KEY_LAYOUT_FILE_NAME;
    std::error_code error;
    // Given an error_code, a failed lookup yields false instead of throwing, so it ends at the
    // built-in layout.
    if (std::filesystem::exists(beside, error)) {
        return {load_key_layout(beside), "from " + path_text(beside)};
    }
    return {default_key_layout(),
            std::string("the built-in layout (no ") + KEY_LAYOUT_FILE_NAME + " beside the panel)"};
}
