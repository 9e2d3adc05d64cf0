// Replaces one imported function of a loaded module by rewriting its import
// address table, so a test can count or fail the platform calls a plug-in
// makes (timer resolution, thread creation) without changing the plug-in.
// The original entry comes back when the object ends.
#pragma once

#include <windows.h>

class ImportPatch {
public:
    ImportPatch(HMODULE module, const char *dll_name, const char *function_name, void *replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;

private:
    void **slot_;
    void *original_;
};
