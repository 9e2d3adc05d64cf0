#include "block_wake.h"

#include "performance_clock.h"

void BlockWake::signal()
{
    if (!event_) {
        int64_t now = performance_clock::now();
        if (now < next_look_) return;
        next_look_ = now + performance_clock::from_ms(RETRY_MS);
        event_.reset(OpenEventA(EVENT_MODIFY_STATE, FALSE, SHARED_BLOCK_WAKE_NAME));
        if (!event_) return;
    }
    SetEvent(event_.get());
}
