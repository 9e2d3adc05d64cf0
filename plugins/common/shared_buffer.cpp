#include "shared_buffer.h"

#include <string.h>
#include <windows.h>

namespace {

// Handle of the file-mapping object; null until the block was created or opened.
// Held, like the view, until the process ends.
constinit HANDLE shared_buffer_mapping = nullptr;

}  // namespace

constinit std::atomic<shared_block *> shared_buffer{nullptr};

void map_shared_buffer()
{
    if (shared_buffer.load(std::memory_order_acquire) != nullptr) {
        return;
    }

    shared_buffer_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                               0, SHARED_BLOCK_SIZE, SHARED_BLOCK_NAME);
    if (shared_buffer_mapping == nullptr) {
        return;
    }

    auto *view = static_cast<shared_block *>(
        MapViewOfFile(shared_buffer_mapping, FILE_MAP_ALL_ACCESS, 0, 0, SHARED_BLOCK_SIZE));
    if (view == nullptr) {
        return;
    }

    // Whatever an earlier process left in the block (a coin, a card, a scan
    // request) is stale for this game session.
    memset(view, 0, SHARED_BLOCK_SIZE);
    // Release: the slider thread, which loads the address with acquire,
    // sees the cleared block behind it.
    shared_buffer.store(view, std::memory_order_release);

    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}
