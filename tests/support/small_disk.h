// The small file systems that tests/support/small_disk.sh mounts around the
// ID-file cases where the machine allows it, each named by a variable.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "text.h"

// The folder a variable names, when a file system of at most most_bytes is
// mounted there (an ordinary folder is far larger).
inline std::optional<std::filesystem::path> mounted_small_disk(const char *variable, uint64_t most_bytes = 4u << 20)
{
    const char *folder = std::getenv(variable);
    if (folder == nullptr) return std::nullopt;
    ULARGE_INTEGER free, total;
    std::wstring wide_folder = wide_from_utf8(folder);
    if (!GetDiskFreeSpaceExW(wide_folder.c_str(), &free, &total, nullptr) || total.QuadPart > most_bytes) {
        return std::nullopt;
    }
    return std::filesystem::path(wide_folder);
}

// A real full disk: a small file system that the test run mounts where the
// machine allows it (KESTROVA_SMALL_DISK names it), filled to the last block.
class SmallDisk {
public:
    SmallDisk()
    {
        if (std::optional<std::filesystem::path> folder = mounted_small_disk("KESTROVA_SMALL_DISK")) root_ = *folder;
    }
    bool mounted() const { return !root_.empty(); }
    const std::filesystem::path &root() const { return root_; }

    // Fills the disk; a page is left free when one is asked for.
    void fill(bool leave_a_page)
    {
        std::filesystem::path spacer = root_ / "spacer";
        if (leave_a_page) write(spacer, std::string(1, 'x'));
        std::string block(4096, 'f');
        for (int i = 0;; i++) {
            if (!write(root_ / ("filler" + std::to_string(i)), block)) break;
        }
        // The last, partly written filler may still leave bytes of a page free.
        for (int size = 2048; size > 0; size /= 2)
            write(root_ / ("crumb" + std::to_string(size)), std::string(size, 'c'));
        if (leave_a_page) std::filesystem::remove(spacer);
    }
    void empty() const
    {
        for (const auto &entry : std::filesystem::directory_iterator(root_))
            std::filesystem::remove_all(entry.path());
    }

    // Writes a whole file through the runtime; false when it did not all go.
    static bool write(const std::filesystem::path &path, const std::string &content)
    {
        FILE *file = _wfopen(path.c_str(), L"wb");
        if (file == nullptr) return false;
        bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
        written = std::fclose(file) == 0 && written;
        return written;
    }

private:
    std::filesystem::path root_;
};
