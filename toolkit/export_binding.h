// Binding a plug-in's export by its undecorated name, as the host loader does.
#pragma once

#include <windows.h>

// The export `name` of `module` as the function pointer type given, e.g.
// decltype(&chuni_io_jvs_init); null when the module exports no such name.
template <typename FunctionPointer>
FunctionPointer bind_export(HMODULE module, const char *name)
{
    return reinterpret_cast<FunctionPointer>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}
