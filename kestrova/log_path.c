#include "log_path.h"

#include <windows.h>

void log_path(const wchar_t *path, char text[LOG_PATH_BYTES])
{
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, text, LOG_PATH_BYTES, NULL, NULL) == 0) {
        /* Only a path too long for the buffer gets here: keep what fits. */
        text[LOG_PATH_BYTES - 1] = '\0';
    }
}
