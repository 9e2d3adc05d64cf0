#include "key_layout_choice.h"

#include <windows.h>

#include <system_error>
#include <vector>

KeyLayoutChoice choose_key_layout(const std::string &option, const std::filesystem::path &panel_folder)
{
    if (option == "off") return {std::nullopt, "off (--keys off)"};
    if (!option.empty()) {
        return {load_key_layout(std::filesystem::path(option)), "from " + option};
    }
    std::filesystem::path beside = panel_folder / KEY_LAYOUT_FILE_NAME;
    std::error_code error;
    if (std::filesystem::exists(beside, error)) {
        return {load_key_layout(beside), "from " + path_text(beside)};
    }
    return {default_key_layout(), std::string("the built-in layout (no ") + KEY_LAYOUT_FILE_NAME + " beside the panel)"};
}

std::filesystem::path running_program_folder()
{
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return std::filesystem::current_path();
        if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
        name.resize(name.size() * 2);
    }
}
