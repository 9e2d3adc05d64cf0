// The panel's lines on standard output, one flushed line per event, so a
// player sees at once who connected and a script reading a pipe does too.
#pragma once

#include <cstdio>
#include <string>

inline void panel_say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
