// Loads a plug-in DLL by path as the host loader does, and says in plain
// words why a DLL cannot serve: not there, a folder, not a DLL, the wrong
// architecture, a missing dependency, or exports missing or decorated.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "win32_handles.h"

struct PluginLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class PluginInterface { game_io, card_reader };

class PluginFile {
public:
    // `path` is UTF-8. Throws PluginLoadError naming what is wrong.
    explicit PluginFile(const std::string &path);

    PluginInterface interface_kind() const { return interface_; }
    // The file name without its folder, for messages.
    const std::string &name() const { return name_; }

    // Every export of its interface can be bound from it (interface_functions.h).
    HMODULE module() const { return module_.get(); }

private:
    std::string name_;
    win32::unique_hmodule module_;
    PluginInterface interface_;
};
