#include "block_mapping.h"

#include <stdexcept>
#include <string>

BlockMapping::BlockMapping()
{
    mapping_.reset(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SHARED_BLOCK_SIZE, SHARED_BLOCK_NAME));
    DWORD error = GetLastError();
    if (!mapping_ && error == ERROR_INVALID_HANDLE) {
        // The name is held by an object of another kind (an event, a mutex...).
        throw std::runtime_error("cannot open the block " SHARED_BLOCK_NAME
                                 ": another program holds that name for an object that is no shared memory, so "
                                 "neither the feeder nor the plug-ins can use it; end that program and try again");
    }
    if (!mapping_) {
        throw std::runtime_error("cannot create or open the block " SHARED_BLOCK_NAME ": CreateFileMappingA error " +
                                 std::to_string(error));
    }
    created_ = error != ERROR_ALREADY_EXISTS;
    view_ = win32::map_view<shared_block>(mapping_.get(), FILE_MAP_ALL_ACCESS, SHARED_BLOCK_SIZE);
    if (!view_) {
        throw std::runtime_error("cannot map the block " SHARED_BLOCK_NAME ": MapViewOfFile error " +
                                 std::to_string(GetLastError()));
    }
}
