// Where the running exe lies: the tools find their settings, and the tests
// the programs and DLLs the build put beside them, there.
#pragma once

#include <filesystem>
#include <string>

// The folder of the running exe (the working directory should Windows not
// tell it).
std::filesystem::path running_program_folder();

// Path of a file next to the running exe.
std::wstring path_next_to_program(const std::wstring &file_name);
