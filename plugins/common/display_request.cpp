#include "display_request.h"

#include <windows.h>

#include "shared_buffer.h"

namespace {

// The request was made; a later init asks nothing again.
constinit bool display_requested = false;

}  // namespace

void keep_display_on()
{
    if (display_requested || shared_buffer.load(std::memory_order_acquire) == nullptr) {
        return;
    }
    display_requested = true;
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}
