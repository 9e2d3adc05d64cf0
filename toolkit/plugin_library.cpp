/*
 * Loads the DLL by full path, so no search order picks another file.
 */
#include "plugin_library.h"

PluginLibrary::PluginLibrary(const std::wstring &dll_file_name)
    : module_(LoadLibraryW(path_next_to_program(dll_file_name).c_str()))
{
    if (!module_) {
        throw std::runtime_error("LoadLibraryW failed, error " + std::to_string(GetLastError()));
    }
}
