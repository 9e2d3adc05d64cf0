#include "scratch_directory.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path())
{
    static std::atomic<int> counter{0};
    std::wstring name = L"kestrova-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    // The error_code overloads keep the destructor from throwing. The folder must be left first,
    // since Windows does not remove a process's current directory.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write_file(const std::filesystem::path &relative, const std::string &content) const
{
    std::filesystem::path full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + full.string());
    }
}

// A missing file reads as an empty string; exists() tells it from an empty file.
std::string ScratchDirectory::read_file(const std::filesystem::path &relative) const
{
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool ScratchDirectory::exists(const std::filesystem::path &relative) const
{
    return std::filesystem::exists(path_ / relative);
}
