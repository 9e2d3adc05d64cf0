// The tools' shared answer to --version: "NAME VERSION" on standard output.
#pragma once

#include <cstdio>
#include <string_view>

#include "kestrova_version.h"

// True, after printing the version, when the only argument is --version; the
// tool then ends with status 0. Takes the narrow or the wide argv.
template <typename Char>
bool answered_version_option(int argc, Char **argv, const char *tool_name)
{
    static constexpr Char option[] = {'-', '-', 'v', 'e', 'r', 's', 'i', 'o', 'n', 0};
    if (argc != 2 || std::basic_string_view<Char>(argv[1]) != option) {
        return false;
    }
    std::printf("%s %s\n", tool_name, KESTROVA_VERSION);
    std::fflush(stdout);
    return true;
}
