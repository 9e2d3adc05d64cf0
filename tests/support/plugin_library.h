// Loads a plug-in DLL the way the host loader does: by full path, then each
// export bound by its undecorated name.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

// Path of a file that the build put next to the running test program.
std::wstring path_next_to_program(const std::wstring &file_name);

class PluginLibrary {
public:
    explicit PluginLibrary(const std::wstring &dll_file_name);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary &) = delete;
    PluginLibrary &operator=(const PluginLibrary &) = delete;

    HMODULE module() const { return module_; }

    // Binds an export by name; `FunctionPointer` is the declared type, e.g.
    // decltype(&chuni_io_jvs_init). Throws when the export is missing.
    template <typename FunctionPointer>
    FunctionPointer bind(const char *name) const
    {
        FARPROC address = GetProcAddress(module_, name);
        if (address == nullptr) {
            throw std::runtime_error(std::string("missing export ") + name);
        }
        return reinterpret_cast<FunctionPointer>(reinterpret_cast<void *>(address));
    }

private:
    HMODULE module_;
};

#define BIND_EXPORT(library, name) (library).bind<decltype(&name)>(#name)
