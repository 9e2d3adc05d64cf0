#include "always_assert.h"

#include <stdio.h>
#include <windows.h>

void always_assert_failed(const char *expression, const char *file, int line)
{
    char message[512];
    _snprintf(message, sizeof message, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    message[sizeof message - 1] = '\0';

    fputs(message, stderr);
    fflush(stderr);
    OutputDebugStringA(message);

    // Not abort(): depending on the runtime it may show a dialog and wait.
    TerminateProcess(GetCurrentProcess(), ALWAYS_ASSERT_EXIT_CODE);
}
