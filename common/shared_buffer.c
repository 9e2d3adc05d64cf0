#include "shared_buffer.h"

#include <string.h>
#include <windows.h>

/* Handle of the file-mapping object; null until the block was created or opened.
 * Held, like the view, until the process ends. */
static HANDLE shared_buffer_mapping;

struct shared_block *_Atomic shared_buffer;

void map_shared_buffer(void)
{
    if (shared_buffer != NULL) {
        return;
    }

    shared_buffer_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE,
                                               0, SHARED_BLOCK_SIZE, SHARED_BLOCK_NAME);
    if (shared_buffer_mapping == NULL) {
        return;
    }

    struct shared_block *view = (struct shared_block *)MapViewOfFile(
        shared_buffer_mapping, FILE_MAP_ALL_ACCESS, 0, 0, SHARED_BLOCK_SIZE);
    if (view == NULL) {
        return;
    }

    /* Whatever an earlier process left in the block (a coin, a card, a scan
     * request) is stale for this game session. */
    memset(view, 0, SHARED_BLOCK_SIZE);
    shared_buffer = view;

    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}
