// How many handles this process has open, for tests that look for leaks.
#pragma once

#include <windows.h>

// Wine's GetProcessHandleCount answers 0, so then the handle table is probed
// value by value: a value names an open handle exactly when
// GetHandleInformation accepts it. Handle values are multiples of 4 and the
// lowest free one is given out first, so the probe stops well past the last
// open handle it found.
DWORD open_handle_count();
