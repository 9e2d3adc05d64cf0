/*
 * Opens or creates the named mapping and holds one view of it for the object's lifetime.
 */
#include "block_mapping.h"

#include <stdexcept>
#include <string>

// created_ reads the last error of CreateFileMappingA, so no other Win32 call may come between
// these initialisers.
BlockMapping::BlockMapping()
    : mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SHARED_BLOCK_SIZE,
                                  SHARED_BLOCK_NAME)),
      block_(nullptr),
      created_(GetLastError() != ERROR_ALREADY_EXISTS)
{
    if (mapping_ == nullptr) {
        throw std::runtime_error("cannot create or open the block " SHARED_BLOCK_NAME ": CreateFileMappingA error " +
                                 std::to_string(GetLastError()));
    }
    block_ = static_cast<shared_block *>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, SHARED_BLOCK_SIZE));
    if (block_ == nullptr) {
        // Saved before CloseHandle can change it; the destructor does not run for a throwing
        // constructor.
        DWORD error = GetLastError();
        CloseHandle(mapping_);
        throw std::runtime_error("cannot map the block " SHARED_BLOCK_NAME ": MapViewOfFile error " +
                                 std::to_string(error));
    }
}

BlockMapping::~BlockMapping()
{
    UnmapViewOfFile(block_);
    CloseHandle(mapping_);
}
