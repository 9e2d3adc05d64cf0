#include "iat_patch.h"

#include <stdexcept>
#include <string>

namespace {

void **find_import_slot(HMODULE module, const char *dll_name, const char *function_name)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto *descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);

    for (; descriptor->Name != 0; descriptor++) {
        if (_stricmp(reinterpret_cast<char *>(base + descriptor->Name), dll_name) != 0) {
            continue;
        }
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto *by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::string(reinterpret_cast<char *>(by_name->Name)) == function_name) {
                return reinterpret_cast<void **>(&slots->u1.Function);
            }
        }
    }
    throw std::runtime_error(std::string("no import ") + dll_name + "!" + function_name);
}

void write_slot(void **slot, void *value)
{
    DWORD old_protection;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old_protection, &old_protection);
}

}  // namespace

ImportPatch::ImportPatch(HMODULE module, const char *dll_name, const char *function_name, void *replacement)
    : slot_(find_import_slot(module, dll_name, function_name)), original_(*slot_)
{
    write_slot(slot_, replacement);
}

ImportPatch::~ImportPatch()
{
    write_slot(slot_, original_);
}
