// How the stand-in host prints: one flushed line per event, so that a script
// reading the output through a pipe sees each event as it happens.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// S_OK, S_FALSE, E_FAIL by name, any other result in hex.
inline std::string hresult_text(HRESULT result)
{
    switch (result) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_FAIL: return "E_FAIL (0x80004005)";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
        return text;
    }
    }
}

inline std::string hex_text(const uint8_t *bytes, size_t count)
{
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// "deckgate.dll: game I/O plug-in, interface version 0x0102", with a warning
// when the version is not the one this host was written for.
inline std::string version_line(const std::string &plugin, const char *kind, unsigned version, unsigned expected)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s plug-in, interface version 0x%04X%s", plugin.c_str(), kind, version,
                  version == expected ? "" : " (this host expects a different one)");
    return text;
}
