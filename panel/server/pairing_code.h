// The code that lets a browser take control: drawn anew for each run from the
// system's cryptographic random source, or kept in a file when the player
// asks for that, and compared in constant time so the time a refusal takes
// tells nothing about how much of a guess was right.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pairing_code_text.h"

// 16 characters of a 32-letter alphabet without look-alikes (no 0/o, 1/l):
// 80 random bits. Throws std::runtime_error when the random source fails.
std::string new_pairing_code();

// The file beside the panel that keeps the code across runs (--remember).
inline constexpr wchar_t REMEMBERED_CODE_FILE_NAME[] = L"kestrova-panel.code";

// A remembered file we may not use or replace; the text says which file,
// why, and what the player can do.
struct RememberedCodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RememberedCode {
    std::string code;
    bool drawn = false;  // new this run: the file was absent, or a new one was asked for
    // Another panel wrote its code into the file at the same moment as this
    // one meant to, and won: this is that code.
    bool from_another_panel = false;
};

// The code kept in `file`. With `draw_new`, or when there is no such file,
// draws one and writes it there, readable and writable only by the current
// user where the file system keeps permissions, through a temporary file of
// a fresh name, never left half written and never written through a link:
// a missing file is published only if still absent, one that is there is
// replaced in one step only if it still holds what was seen. Of two panels
// doing this at once one wins; the other takes the winner's code. A file
// that is there but cannot be read now, or holds no code, and a link to
// nothing, are left as they are: RememberedCodeError, naming the file.
RememberedCode remembered_pairing_code(const std::filesystem::path &file, bool draw_new);

// remembered_pairing_code in its two steps, for a test to come between:
// what the file held when looked at, then the decision on it.
struct CodeFileLook {
    std::optional<std::string> text;  // nullopt: no such file
};
CodeFileLook look_at_code_file(const std::filesystem::path &file, bool draw_new);
RememberedCode remember_code(const std::filesystem::path &file, bool draw_new, const CodeFileLook &seen);
