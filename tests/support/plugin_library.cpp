/*
 * Resolves file names against the running program's folder, not the working directory, which tests
 * change, and ties a DLL's load to an object's lifetime.
 */
#include "plugin_library.h"

std::wstring path_next_to_program(const std::wstring &file_name)
{
    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring directory(program, length);
    // The + 1 keeps the separator: "C:\t\run.exe" gives "C:\t\" plus the file name.
    return directory.substr(0, directory.find_last_of(L"\\/") + 1) + file_name;
}

PluginLibrary::PluginLibrary(const std::wstring &dll_file_name)
    : module_(LoadLibraryW(path_next_to_program(dll_file_name).c_str()))
{
    if (module_ == nullptr) {
        throw std::runtime_error("LoadLibraryW failed, error " + std::to_string(GetLastError()));
    }
}

PluginLibrary::~PluginLibrary()
{
    FreeLibrary(module_);
}
