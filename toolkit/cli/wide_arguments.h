// The command line as the tools parse it: UTF-8 words taken from the UTF-16
// arguments that wmain receives, so that any file name comes through whole.
#pragma once

#include <string>
#include <vector>

#include "text.h"

inline std::vector<std::string> utf8_arguments(int argc, wchar_t **argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        words.push_back(utf8_from_wide(argv[i]));
    }
    return words;
}
