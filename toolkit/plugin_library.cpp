#include "plugin_library.h"

#include <vector>

std::wstring path_next_to_program(const std::wstring &file_name)
{
    // Long enough for any path Windows allows, with room to tell that it was cut short.
    std::vector<wchar_t> program(32768);
    DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    std::wstring directory(program.data(), length);
    return directory.substr(0, directory.find_last_of(L"\\/") + 1) + file_name;
}

PluginLibrary::PluginLibrary(const std::wstring &dll_file_name)
    : module_(LoadLibraryW(path_next_to_program(dll_file_name).c_str()))
{
    if (!module_) {
        throw std::runtime_error("LoadLibraryW failed, error " + std::to_string(GetLastError()));
    }
}
