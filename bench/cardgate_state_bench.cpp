// Cost of cardgate's poll while the scan key is held, per state of the Aime
// file that a scan cannot change: the mean and the slowest of polls 2 to 10
// (the first poll may watch the file for a moment; the ones after must not),
// beside the same polls over a valid file. The read-only folder and the full disk
// are small file systems that the run script mounts where the machine allows
// (KESTROVA_READ_ONLY_DISK, KESTROVA_SMALL_DISK); without them those rows
// are left out, with a line on standard error.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cardgate_host.h"
#include "clock.h"
#include "figure_row.h"
#include "key_press.h"
#include "text.h"
#include "win32_handles.h"

namespace {

constexpr BYTE SCAN_KEY = 124;  // F13, which nothing else here uses.
constexpr int POLLS = 10;

const char MALFORMED[] = "01 23 GG\n";

std::string bitness()
{
    return sizeof(void *) == 8 ? "x64" : "x86";
}

void write_file(const std::filesystem::path &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

struct LaterPolls {
    double mean_us = 0;
    double slowest_us = 0;
    bool as_expected = true;  // a card after every poll exactly when one was expected
};

// Polls 2 to POLLS with the key held in `folder`, whose settings name `aime_path`.
LaterPolls time_later_polls(const std::filesystem::path &folder, const std::string &aime_path, bool card_expected)
{
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    write_file("segatools.ini", "[aime]\r\naimeGen=1\r\nscan=124\r\naimePath=" + aime_path + "\r\n");
    LaterPolls later;
    {
        CardgateHost cardgate;
        cardgate.init();
        send_key(SCAN_KEY, false);
        for (int poll = 1; poll <= POLLS; poll++) {
            int64_t start = counter_now();
            cardgate.poll(0);
            double us = counter_to_ns(counter_now() - start) / 1000;
            if (poll > 1) {
                later.slowest_us = std::max(later.slowest_us, us);
                later.mean_us += us / (POLLS - 1);
            }
            later.as_expected = later.as_expected && cardgate.aime_id().has_value() == card_expected;
        }
        send_key(SCAN_KEY, true);
    }
    std::filesystem::current_path(previous);
    return later;
}

struct State {
    const char *what;
    // Prepares the state in a fresh folder; the Aime path, or "" to skip.
    std::function<std::string(const std::filesystem::path &folder, win32::unique_file &held)> make;
};

// A file held by another handle that lets others read, not write or delete.
win32::unique_file hold(const std::filesystem::path &path)
{
    return win32::unique_file(
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

std::string disk(const char *variable)
{
    const char *folder = std::getenv(variable);
    ULARGE_INTEGER free, total;
    if (folder == nullptr || !GetDiskFreeSpaceExW(wide_from_utf8(folder).c_str(), &free, &total, nullptr) ||
        total.QuadPart > 4u << 20) {
        return "";
    }
    return folder;
}

// Fills the disk at root to its last byte.
void fill_disk(const std::filesystem::path &root)
{
    std::string block(4096, 'f');
    for (int i = 0; i < 100000; i++) {
        std::ofstream out(root / ("filler" + std::to_string(i)), std::ios::binary);
        if (!(out << block) || !out.flush()) break;
    }
    for (int size = 2048; size > 0; size /= 2)
        write_file(root / ("crumb" + std::to_string(size)), std::string(size, 'c'));
}

void empty_disk(const std::filesystem::path &root)
{
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(root, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

const State STATES[] = {
    {"a valid file",
     [](const std::filesystem::path &folder, win32::unique_file &) {
         write_file(folder / "DEVICE" / "aime.txt", "0123456789ABCDEF0011\r\n");
         return std::string("DEVICE\\aime.txt");
     }},
    {"the DEVICE folder missing",
     [](const std::filesystem::path &folder, win32::unique_file &) {
         std::filesystem::remove_all(folder / "DEVICE");
         return std::string("DEVICE\\aime.txt");
     }},
    {"folder read-only",
     [](const std::filesystem::path &, win32::unique_file &) {
         std::string root = disk("KESTROVA_READ_ONLY_DISK");
         return root.empty() ? root : root + "\\aime.txt";
     }},
    {"full disk and malformed file",
     [](const std::filesystem::path &, win32::unique_file &) {
         std::string root = disk("KESTROVA_SMALL_DISK");
         if (root.empty()) return root;
         std::filesystem::path wide_root = wide_from_utf8(root);
         empty_disk(wide_root);
         std::filesystem::create_directories(wide_root / "DEVICE");
         write_file(wide_root / "DEVICE" / "aime.txt", MALFORMED);
         fill_disk(wide_root);
         return root + "\\DEVICE\\aime.txt";
     }},
    {"malformed file held by another program",
     [](const std::filesystem::path &folder, win32::unique_file &held) {
         write_file(folder / "DEVICE" / "aime.txt", MALFORMED);
         held = hold(folder / "DEVICE" / "aime.txt");
         return std::string(held ? "DEVICE\\aime.txt" : "");
     }},
    {"empty file held by another program",
     [](const std::filesystem::path &folder, win32::unique_file &held) {
         write_file(folder / "DEVICE" / "aime.txt", "");
         held = hold(folder / "DEVICE" / "aime.txt");
         return std::string(held ? "DEVICE\\aime.txt" : "");
     }},
};

}  // namespace

int main()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path base =
        std::filesystem::path(temp) / ("kestrova-state-bench-" + std::to_string(GetCurrentProcessId()));
    LaterPolls floor;
    int status = 0;
    for (const State &state : STATES) {
        std::filesystem::path folder = base / std::to_string(&state - STATES);
        std::filesystem::create_directories(folder / "DEVICE");
        win32::unique_file held;
        std::string aime_path = state.make(folder, held);
        if (aime_path.empty()) {
            std::fprintf(stderr, "cardgate_state_bench: no %s here (no such file system mounted); row left out\n",
                         state.what);
            continue;
        }
        bool valid = &state == STATES;
        LaterPolls polls = time_later_polls(folder, aime_path, valid);
        held.reset();
        if (state.what == std::string("full disk and malformed file"))
            empty_disk(std::filesystem::path(wide_from_utf8(disk("KESTROVA_SMALL_DISK"))));
        if (!polls.as_expected) {
            std::fprintf(stderr, "cardgate_state_bench: %s: a poll's card was not as expected\n", state.what);
            status = 1;
            continue;
        }
        if (valid) floor = polls;
        std::string figure = "cardgate poll with the scan key held: " + std::string(state.what) + " (" + bitness();
        print_row(FigureRow(figure + "; mean of polls 2-10)", "us", polls.mean_us, floor.mean_us,
                            "the same over a valid file")
                      .target(0, 1000, "< 1 ms after the first poll"));
        print_row(FigureRow(figure + "; slowest of polls 2-10)", "us", polls.slowest_us, floor.slowest_us,
                            "the same over a valid file")
                      .target(0, 1000, "< 1 ms after the first poll"));
    }
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return status;
}
