// Loads a plug-in DLL the way the host loader does: by full path, then each
// export bound by its undecorated name.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "export_binding.h"
#include "program_folder.h"
#include "win32_handles.h"

class PluginLibrary {
public:
    explicit PluginLibrary(const std::wstring &dll_file_name);

    HMODULE module() const { return module_.get(); }

    // Binds an export by name; `FunctionPointer` is the declared type, e.g.
    // decltype(&chuni_io_jvs_init). Throws when the export is missing.
    // interface_functions.h binds a whole interface at once.
    template <typename FunctionPointer> FunctionPointer bind(const char *name) const
    {
        return required_export<FunctionPointer>(module_.get(), name);
    }

private:
    win32::unique_hmodule module_;
};
