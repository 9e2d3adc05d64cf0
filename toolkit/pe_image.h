// Reading the directories of a PE image that the loader has mapped: its
// exports, and its imports with their address table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A data directory of a loaded image, or null when the image has none. Also
// right for a module loaded as a data file (the low bits of its handle set).
template <typename Directory> Directory *image_directory(HMODULE module, int index)
{
    auto base = reinterpret_cast<BYTE *>(reinterpret_cast<ULONG_PTR>(module) & ~ULONG_PTR(3));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &entry = nt->OptionalHeader.DataDirectory[index];
    return entry.VirtualAddress == 0 ? nullptr : reinterpret_cast<Directory *>(base + entry.VirtualAddress);
}

// What lies at a relative virtual address of a loaded image.
template <typename T> T *image_at(HMODULE module, DWORD rva)
{
    auto base = reinterpret_cast<BYTE *>(reinterpret_cast<ULONG_PTR>(module) & ~ULONG_PTR(3));
    return reinterpret_cast<T *>(base + rva);
}

// The names the image exports.
std::vector<std::string> exported_names(HMODULE module);

// The names of the DLLs the image imports from.
std::vector<std::string> imported_dll_names(HMODULE module);

// The address-table slot through which the image calls `function_name` of
// `dll_name` (compared without case), or null when it imports no such name.
void **import_slot(HMODULE module, const char *dll_name, const char *function_name);
