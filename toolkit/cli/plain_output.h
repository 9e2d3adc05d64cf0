// Standard output and error without the C runtime's CR before every LF, so
// that logs and pipes read by scripts hold plain lines; consoles take either.
#pragma once

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

inline void use_plain_line_ends()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
