// Reads the version resource of a DLL or program file, as Explorer's file
// properties show it.
#pragma once

#include <array>
#include <optional>
#include <string>

struct FileVersionInfo {
    std::array<unsigned, 4> file_version{};     // the fixed part: major, minor, patch, build
    std::array<unsigned, 4> product_version{};
    std::wstring file_version_text;             // the "FileVersion" string
    std::wstring product_version_text;
    std::wstring product_name;
    std::wstring file_description;
    std::wstring original_filename;
};

// Nothing when the file cannot be read or holds no version resource.
std::optional<FileVersionInfo> read_file_version_info(const std::wstring &path);

// "version 1.0.0", or "no version resource", for a one-line report.
std::string file_version_words(const std::wstring &path);
