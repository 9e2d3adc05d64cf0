// Loads a plug-in DLL by path as the host loader does, and says in plain
// words why a DLL cannot serve: not there, not a DLL, the wrong architecture,
// a missing dependency, or exports missing or decorated.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

struct PluginLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class PluginInterface { game_io, card_reader };

class PluginFile {
public:
    // Throws PluginLoadError; once constructed, every export of the
    // plug-in's interface can be bound.
    explicit PluginFile(const std::string &path);
    ~PluginFile();
    PluginFile(const PluginFile &) = delete;
    PluginFile &operator=(const PluginFile &) = delete;

    PluginInterface interface_kind() const { return interface_; }
    // The file name without its folder, for messages.
    const std::string &name() const { return name_; }

    template <typename FunctionPointer>
    FunctionPointer bind(const char *export_name) const
    {
        return reinterpret_cast<FunctionPointer>(reinterpret_cast<void *>(GetProcAddress(module_, export_name)));
    }

private:
    std::string name_;
    HMODULE module_;
    PluginInterface interface_;
};

#define BIND(plugin, name) (plugin).bind<decltype(&name)>(#name)

// The names a plug-in of each interface exports.
extern const std::vector<std::string> GAME_IO_EXPORTS;
extern const std::vector<std::string> CARD_READER_EXPORTS;
