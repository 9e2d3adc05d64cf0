// How the ID-file tests compare what a file holds, what the game was handed
// and what a folder holds.
#pragma once

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <span>
#include <string>

#include "cardgate_lines.h"

// The bytes of an ID as lower-case hex digits, "0123...".
inline std::string hex_of_id(std::span<const uint8_t> id)
{
    std::string text;
    char pair[3];
    for (uint8_t byte : id) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

// The hex digits of a file of digit pairs, lower case, without what lies
// between them: the ID it holds, comparable with hex_of_id.
inline std::string hex_of_file(const std::string &content)
{
    std::string digits;
    for (char c : content) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits;
}

// The names in a folder, to show that nothing was added or left behind.
inline std::set<std::string> folder_entries(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A line of cardgate's log, from its format in cardgate_lines.h.
inline std::string cardgate_line(const char *format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}
