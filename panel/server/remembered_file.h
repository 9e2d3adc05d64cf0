// The remembered code's file on disk. It is never written in place: a code
// is staged in a temporary file of a fresh name, readable and writable only
// by the current user, and then given the file's name only if nothing stands
// there, so that the file system decides which of two panels writing at
// once wins, and a reader sees a whole code or none.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "win32_handles.h"

// A path as the console shows it.
std::string shown_path(const std::filesystem::path &path);

// `file`'s text; nullopt when there is no such file. A file that is there
// but cannot be read throws RememberedCodeError, whose advice suits a
// panel that asked for a new code (`replacing`) or not.
std::optional<std::string> read_code_file(const std::filesystem::path &file, bool replacing);

// True while something stands at `name` that can be opened (a link: its target).
bool something_at(const std::filesystem::path &name);

// A code in a temporary file beside the file it is meant for. Throws
// RememberedCodeError when it cannot be written whole.
class StagedCode {
public:
    StagedCode(const std::filesystem::path &file, const std::string &code);
    // Removes the temporary name, if it is still this one's.
    ~StagedCode();
    StagedCode(const StagedCode &) = delete;
    StagedCode &operator=(const StagedCode &) = delete;

    // Gives the staged file the name `name` if nothing stands there (a
    // file, a folder, a link, even one to nothing); false when something
    // does. Throws RememberedCodeError when the system refuses otherwise.
    bool publish_as(const std::filesystem::path &name);

private:
    std::filesystem::path temporary_;
    bool moved_ = false;  // the temporary name itself became the new one
};

// Moves `from`, a name this panel published, to `file` in one step,
// replacing what stands there. Throws RememberedCodeError.
void move_over(const std::filesystem::path &from, const std::filesystem::path &file);
