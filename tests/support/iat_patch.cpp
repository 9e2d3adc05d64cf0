/*
 * Finds the import slot, remembers its pointer, and writes the replacement over it; the destructor
 * writes the remembered pointer back. The module must stay loaded while the object lives, and
 * patches of the same slot must end in reverse order.
 */
#include "iat_patch.h"

#include <stdexcept>
#include <string>

#include "pe_image.h"

namespace {

void **find_import_slot(HMODULE module, const char *dll_name, const char *function_name)
{
    void **slot = import_slot(module, dll_name, function_name);
    if (slot == nullptr) {
        throw std::runtime_error(std::string("no import ") + dll_name + "!" + function_name);
    }
    return slot;
}

// The page holding the slot may be read-only, so it is made writable for the store and then gets
// its former protection back.
void write_slot(void **slot, void *value)
{
    DWORD old_protection;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old_protection);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old_protection, &old_protection);
}

}  // namespace

// The original is read through slot_, so slot_ must stay declared first.
ImportPatch::ImportPatch(HMODULE module, const char *dll_name, const char *function_name, void *replacement)
    : slot_(find_import_slot(module, dll_name, function_name)), original_(*slot_)
{
    write_slot(slot_, replacement);
}

ImportPatch::~ImportPatch()
{
    write_slot(slot_, original_);
}
