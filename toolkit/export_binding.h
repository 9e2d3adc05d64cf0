// Binding a plug-in's export by its undecorated name, as the host loader does.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

// The export `name` of `module` as the function pointer type given, e.g.
// decltype(&chuni_io_jvs_init); null when the module exports no such name.
template <typename FunctionPointer> FunctionPointer bind_export(HMODULE module, const char *name)
{
    return reinterpret_cast<FunctionPointer>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The same, for an export that must be there: throws std::runtime_error
// naming it when it is missing.
template <typename FunctionPointer> FunctionPointer required_export(HMODULE module, const char *name)
{
    auto function = bind_export<FunctionPointer>(module, name);
    if (function == nullptr) {
        throw std::runtime_error(std::string("missing export ") + name);
    }
    return function;
}
