/*
 * Acquires the named mapping and then a view of it, and gives them back in reverse order. A
 * failure at either step throws, so an object that exists has a mapped block behind its accessors.
 */
#include "feeder_block.h"

#include <cstring>
#include <stdexcept>
#include <string>

FeederBlock::FeederBlock()
    : mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  SHARED_BLOCK_SIZE, SHARED_BLOCK_NAME)),
      block_(nullptr)
{
    if (mapping_ == nullptr) {
        throw std::runtime_error("CreateFileMappingA failed, error " + std::to_string(GetLastError()));
    }
    block_ = static_cast<shared_block *>(
        MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, SHARED_BLOCK_SIZE));
    // No destructor runs for an object whose constructor threw, so the mapping must be closed
    // here.
    if (block_ == nullptr) {
        CloseHandle(mapping_);
        throw std::runtime_error("MapViewOfFile failed, error " + std::to_string(GetLastError()));
    }
}

FeederBlock::~FeederBlock()
{
    UnmapViewOfFile(block_);
    CloseHandle(mapping_);
}

void FeederBlock::fill(unsigned char value) const
{
    std::memset(block_, value, SHARED_BLOCK_SIZE);
}
