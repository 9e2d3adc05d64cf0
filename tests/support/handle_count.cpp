/*
 * Counts this process's open handles, by one system call or, when that yields nothing, by probing
 * handle values.
 */
#include "handle_count.h"

#include <cstdint>

DWORD open_handle_count()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    DWORD flags;
    // Each open handle moves the end: after one at 0x100, the probe gives up at 0x4100.
    for (uintptr_t value = 4, last_open = 0; value < last_open + 0x4000; value += 4) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            count++;
            last_open = value;
        }
    }
    return count;
}
