// Names that open a device instead of a file: reading one can block for
// good (COM1, CON) or give no end of bytes, so the panel never opens one as
// its key-layout file.
#pragma once

#include <string_view>

// True when the last part of `path` is a reserved device name (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$) in any letter case,
// with or without an extension, or when the path is in the device namespace
// ("\\.\..."). Such a name opens a device in whatever folder it stands.
bool names_a_device(std::string_view path);
