#include "shared_buffer.h"

#include <windows.h>

#include "block_access.h"
#include "handle_owners.h"

namespace {

// Handle of the file-mapping object; null until the block was mapped. Kept,
// like the view, until the process ends.
constinit HANDLE shared_buffer_mapping = nullptr;

}  // namespace

constinit std::atomic<shared_block *> shared_buffer{nullptr};

void map_shared_buffer()
{
    if (shared_buffer.load(std::memory_order_acquire) != nullptr) {
        return;
    }

    // Owned until both are kept, so a failed view closes the mapping.
    win32::unique_handle mapping{
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, SHARED_BLOCK_SIZE, SHARED_BLOCK_NAME)};
    if (!mapping) {
        return;
    }
    win32::unique_mapview_ptr<shared_block> view{
        static_cast<shared_block *>(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, SHARED_BLOCK_SIZE))};
    if (!view) {
        return;
    }

    // Whatever an earlier process left in the block (a coin, a card, a scan
    // request) is stale for this game session.
    fill_block(*view, 0);
    shared_buffer_mapping = mapping.release();
    // Release: the slider thread, which loads the address with acquire,
    // sees the cleared block behind it.
    shared_buffer.store(view.release(), std::memory_order_release);
}
