// How the stand-in host words what a plug-in returned; each line goes out
// through say(), one flushed line per event.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console_output.h"
#include "text.h"

// S_OK, S_FALSE, E_FAIL by name, any other result in hex.
inline std::string hresult_text(HRESULT result)
{
    switch (result) {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_FAIL:
        return "E_FAIL (0x80004005)";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
        return text;
    }
    }
}

// "deckgate.dll: game I/O plug-in, interface version 0x0102", with a warning
// when the version is not the one this host was written for.
inline std::string version_line(const std::string &plugin, const char *kind, unsigned version, unsigned expected)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", version);
    return plugin + ": " + kind + " plug-in, interface version " + number +
           (version == expected ? "" : " (this host expects a different one)");
}
