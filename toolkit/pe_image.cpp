/*
 * Reads the export and import tables of a loaded module straight from its image in memory. The
 * tables hold offsets from the module's base, which image_at turns into pointers.
 */
#include "pe_image.h"

#include <cstring>

std::vector<std::string> exported_names(HMODULE module)
{
    std::vector<std::string> names;
    auto exports = image_directory<IMAGE_EXPORT_DIRECTORY>(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (exports != nullptr) {
        // This array lists named exports only; one exported by ordinal alone does not appear.
        auto name_rvas = image_at<const DWORD>(module, exports->AddressOfNames);
        for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
            names.emplace_back(image_at<const char>(module, name_rvas[i]));
        }
    }
    return names;
}

std::vector<std::string> imported_dll_names(HMODULE module)
{
    std::vector<std::string> names;
    auto import = image_directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    // The table has no count: a descriptor whose Name is zero ends it.
    for (; import != nullptr && import->Name != 0; ++import) {
        names.emplace_back(image_at<const char>(module, import->Name));
    }
    return names;
}

void **import_slot(HMODULE module, const char *dll_name, const char *function_name)
{
    auto import = image_directory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
    for (; import != nullptr && import->Name != 0; ++import) {
        // DLL names are compared without regard to case, function names below exactly.
        if (_stricmp(image_at<const char>(module, import->Name), dll_name) != 0) {
            continue;
        }
        // Two parallel arrays: the first still holds the names after loading, the second the
        // resolved addresses. They must advance together, so that the entry matched by name leads
        // to its own slot.
        auto names = image_at<IMAGE_THUNK_DATA>(module, import->OriginalFirstThunk);
        auto slots = image_at<IMAGE_THUNK_DATA>(module, import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries a number where the others have the offset of a name, so
            // it must not be followed.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto by_name = image_at<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), function_name) == 0) {
                // The result is the address of the slot, not of the function, so the caller can
                // read or replace what it holds.
                return reinterpret_cast<void **>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}
