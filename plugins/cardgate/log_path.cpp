#include "log_path.h"

#include <windows.h>

void log_path(const wchar_t *path, std::span<char, LOG_PATH_BYTES> text)
{
    if (WideCharToMultiByte(CP_ACP, 0, path, -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr) == 0) {
        // Only a path too long for the buffer gets here: keep what fits.
        text.back() = '\0';
    }
}
