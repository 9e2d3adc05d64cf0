// A fresh, empty working directory for one test, as the game would start in;
// the previous working directory comes back and the folder goes when it ends.
#pragma once

#include <filesystem>
#include <string>

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    const std::filesystem::path &path() const { return path_; }

    // Writes `content` byte for byte to a file relative to the directory,
    // creating the folders on the way.
    void write_file(const std::filesystem::path &relative, const std::string &content) const;
    std::string read_file(const std::filesystem::path &relative) const;
    bool exists(const std::filesystem::path &relative) const;

    // The host loader's settings file, ".\segatools.ini".
    void write_settings(const std::string &content) const { write_file("segatools.ini", content); }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
