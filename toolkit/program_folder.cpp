/*
 * Finds the program's folder from the module name Windows reports and builds sibling paths on it.
 */
#include "program_folder.h"

#include <windows.h>

#include <vector>

std::filesystem::path running_program_folder()
{
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        // The result equals the buffer size when the name was cut, so the buffer doubles, 260 to
        // 520 and on.
        DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return std::filesystem::current_path();
        // A name that fills the buffer may have been cut short.
        if (length < name.size()) return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
        name.resize(name.size() * 2);
    }
}

std::wstring path_next_to_program(const std::wstring &file_name)
{
    return (running_program_folder() / file_name).wstring();
}
