// Campaign: ID files that cannot be written or read, for both files. A folder
// that does not exist, a file or backup that another process holds open, a
// read-only file, a folder in the file's place, a full disk: each ends in the
// described result, with the player's file left as it was and a log line that
// says why, and no scan ever hands out an ID that its file does not hold.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cardgate_fixture.h"
#include "held_file.h"
#include "iat_patch.h"
#include "sample_cards.h"
#include "small_disk.h"
#include "text.h"
#include "id_texts.h"

namespace {

// The ID file a case is about, with the settings that make a scan reach it
// and generate into it.
struct Target {
    const char *path;
    const char *settings;
    const char *valid;
};
const Target TARGETS[] = {
    {"DEVICE\\aime.txt", "[aime]\naimeGen=1\n", SAMPLE_AIME_ID_FILE},
    {"DEVICE\\felica.txt", "[aime]\naimeGen=0\nfelicaGen=1\n", SAMPLE_FELICA_IDM_FILE},
};
const char MALFORMED[] = "01 23 GG\n";

// Something that stands in a scan's way for as long as it lives.
using Obstacle = std::shared_ptr<void>;
Obstacle hold(const std::string &path, DWORD share)
{
    return std::make_shared<HeldFile>(wide_from_utf8(path), share);
}

class UnwritableIdFiles : public CardgateTest {};

TEST_F(UnwritableIdFiles, FilesThatCannotBeWrittenGiveTheDescribedResultAndStayAsTheyWere)
{
    enum class Content { none, valid, malformed, empty };
    struct Case {
        const char *what;
        Content content;
        std::function<Obstacle(const std::string &path)> obstacle;
        const char *older_backup;  // null: none
        HRESULT result;
        // The log, as patterns in which @ stands for the file's path.
        std::vector<std::string> lines;
        bool card = true;  // an ID is ready when the result is S_OK
    } cases[] = {
        {"its folder does not exist",
         Content::none,
         [](const std::string &path) {
             RemoveDirectoryW(L"DEVICE");
             (void)path;
             return nullptr;
         },
         nullptr,
         E_FAIL,
         {"@: fopen failed: 2"}},
        {"a folder stands in its place",
         Content::none,
         [](const std::string &path) {
             CreateDirectoryW(wide_from_utf8(path).c_str(), nullptr);
             return nullptr;
         },
         nullptr,
         E_FAIL,
         {"@: fopen failed: 13", "@: a folder stands where the ID file should be"}},
        // A file there that cannot be read now is the player's: no card, never replaced.
        {"another process holds it and shares nothing",
         Content::valid,
         [](const std::string &path) { return hold(path, 0); },
         nullptr,
         S_OK,
         {"@: cannot be read now: error 32; left unchanged, tried again next scan"},
         false},
        {"another process holds it and lets others write, not read",
         Content::valid,
         [](const std::string &path) { return hold(path, FILE_SHARE_WRITE); },
         nullptr,
         S_OK,
         {"@: cannot be read now: error 32; left unchanged, tried again next scan"},
         false},
        {"another process holds it and lets others read, not write",
         Content::valid,
         [](const std::string &path) { return hold(path, FILE_SHARE_READ); },
         nullptr,
         S_OK,
         {}},
        {"malformed, and another process holds it and lets others read, not write",
         Content::malformed,
         [](const std::string &path) { return hold(path, FILE_SHARE_READ); },
         nullptr,
         E_FAIL,
         {"@: fscanf[2] failed: 0", "@: malformed, left unchanged: cannot move it aside as @.bak: error 32"}},
        // An empty file is never backed up: the line says it could not be removed.
        {"empty, and another process holds it and lets others read, not write",
         Content::empty,
         [](const std::string &path) { return hold(path, FILE_SHARE_READ); },
         nullptr,
         E_FAIL,
         {"@: fscanf[0] failed: -1", "@: empty, left unchanged: cannot remove it now: error 32"}},
        {"read-only",
         Content::valid,
         [](const std::string &path) {
             SetFileAttributesW(wide_from_utf8(path).c_str(), FILE_ATTRIBUTE_READONLY);
             return nullptr;
         },
         nullptr,
         S_OK,
         {}},
    };

    for (const Target &target : TARGETS) {
        for (const Case &c : cases) {
            std::string path = target.path;
            SCOPED_TRACE(path + ": " + c.what);
            ScratchDirectory dir;
            CreateDirectoryW(L"DEVICE", nullptr);
            dir.write_settings(target.settings);
            ASSERT_EQ(S_OK, cardgate.init());
            std::string content = c.content == Content::valid       ? target.valid
                                  : c.content == Content::malformed ? MALFORMED
                                                                    : "";
            if (c.content != Content::none) dir.write_file(path, content);
            if (c.older_backup) dir.write_file(path + ".bak", c.older_backup);
            log_lines();

            HRESULT result;
            std::optional<CardgateHost::AimeId> aime;
            std::optional<uint64_t> felica;
            {
                Obstacle obstacle = c.obstacle(path);
                result = requested_scan();
                aime = cardgate.aime_id();
                felica = cardgate.felica_id();
            }
            SetFileAttributesW(wide_from_utf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);

            EXPECT_EQ(c.result, result);
            EXPECT_EQ(c.result == S_OK && c.card, aime.has_value() || felica.has_value()) << "whether an ID is ready";
            if (c.content != Content::none) {
                EXPECT_EQ(content, dir.read_file(path)) << "the file changed";
            } else {
                EXPECT_FALSE(dir.exists(path) && !std::filesystem::is_directory(dir.path() / path))
                    << "a file was made";
            }
            std::vector<std::string> expected;
            for (std::string line : c.lines) {
                for (size_t at; (at = line.find('@')) != std::string::npos;)
                    line.replace(at, 1, path);
                expected.push_back("Cardgate DLL: " + line + "\n");
            }
            EXPECT_EQ(expected, log_lines());
            EXPECT_EQ(c.older_backup ? c.older_backup : "", dir.read_file(path + ".bak"))
                << "no backup, or the older one as it was";
        }
    }
}

// An older backup that another process holds open, or that is read-only,
// is never touched: the next copy takes the next name of the series.
TEST_F(UnwritableIdFiles, AnOlderBackupThatCannotBeReplacedIsLeftAloneAndTheNextNameTaken)
{
    init();
    scratch.write_file("DEVICE\\aime.txt.bak", "held\n");
    scratch.write_file("DEVICE\\aime.txt.bak1", "read-only\n");
    SetFileAttributesW(L"DEVICE\\aime.txt.bak1", FILE_ATTRIBUTE_READONLY);
    scratch.write_file("DEVICE\\aime.txt", MALFORMED);
    {
        HeldFile held(L"DEVICE\\aime.txt.bak", 0);
        EXPECT_EQ(S_OK, requested_scan());
    }
    SetFileAttributesW(L"DEVICE\\aime.txt.bak1", FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(cardgate.aime_id().has_value());
    EXPECT_EQ("held\n", scratch.read_file("DEVICE\\aime.txt.bak"));
    EXPECT_EQ("read-only\n", scratch.read_file("DEVICE\\aime.txt.bak1"));
    EXPECT_EQ(MALFORMED, scratch.read_file("DEVICE\\aime.txt.bak2"));
    log_lines();
}

// Stand-ins for the runtime's and the system's write calls on a full disk:
// each fails as it does when the disk has no room left. A close still closes.
int failing_fprintf(FILE *, const char *, ...)
{
    errno = ENOSPC;
    return -1;
}
int failing_vfprintf(FILE *, const char *, va_list)
{
    errno = ENOSPC;
    return -1;
}
int failing_fputc(int, FILE *)
{
    errno = ENOSPC;
    return EOF;
}
int failing_fputs(const char *, FILE *)
{
    errno = ENOSPC;
    return EOF;
}
size_t failing_fwrite(const void *, size_t, size_t, FILE *)
{
    errno = ENOSPC;
    return 0;
}
int failing_fflush(FILE *file)
{
    fflush(file);
    errno = ENOSPC;
    return EOF;
}
int failing_commit(int)
{
    errno = ENOSPC;
    return -1;
}
int failing_fclose(FILE *file)
{
    fclose(file);
    errno = ENOSPC;
    return EOF;
}
BOOL WINAPI failing_write_file(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI failing_flush_file_buffers(HANDLE)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI failing_move_file_ex(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI failing_replace_file(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPVOID, LPVOID)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

struct FailingCall {
    const char *dll;
    const char *function;
    void *replacement;
};
const FailingCall FAILING_CALLS[] = {
    {"msvcrt.dll", "fprintf", reinterpret_cast<void *>(&failing_fprintf)},
    {"msvcrt.dll", "vfprintf", reinterpret_cast<void *>(&failing_vfprintf)},
    {"msvcrt.dll", "fputc", reinterpret_cast<void *>(&failing_fputc)},
    {"msvcrt.dll", "fputs", reinterpret_cast<void *>(&failing_fputs)},
    {"msvcrt.dll", "fwrite", reinterpret_cast<void *>(&failing_fwrite)},
    {"msvcrt.dll", "fflush", reinterpret_cast<void *>(&failing_fflush)},
    {"msvcrt.dll", "_commit", reinterpret_cast<void *>(&failing_commit)},
    {"msvcrt.dll", "fclose", reinterpret_cast<void *>(&failing_fclose)},
    {"KERNEL32.dll", "WriteFile", reinterpret_cast<void *>(&failing_write_file)},
    {"KERNEL32.dll", "FlushFileBuffers", reinterpret_cast<void *>(&failing_flush_file_buffers)},
    {"KERNEL32.dll", "MoveFileExW", reinterpret_cast<void *>(&failing_move_file_ex)},
    {"KERNEL32.dll", "ReplaceFileW", reinterpret_cast<void *>(&failing_replace_file)},
};

const std::regex WRITE_FAILED(
    "Cardgate DLL: DEVICE\\\\aime\\.txt: (write failed: 28|moving the new ID into place failed: error 112)\n");

// Every write call the plug-in makes to store an ID, made to fail in turn
// through its imports as a full disk would: each scan gives E_FAIL and no
// card, the old file stays at its name, no backup or temporary file is left, and
// once the disk has room again the next scan stores a new ID.
TEST_F(UnwritableIdFiles, AWriteThatFailsOnAFullDiskKeepsTheOldFileAndHandsOutNoId)
{
    int calls_tried = 0;
    for (const FailingCall &call : FAILING_CALLS) {
        for (bool malformed_before : {true, false}) {
            SCOPED_TRACE(std::string(call.function) + (malformed_before ? ", malformed file" : ", no file"));
            ScratchDirectory dir;
            CreateDirectoryW(L"DEVICE", nullptr);
            CardgateHost host;
            ASSERT_EQ(S_OK, host.init());
            if (malformed_before) dir.write_file("DEVICE\\aime.txt", MALFORMED);
            std::optional<ImportPatch> patch;
            try {
                patch.emplace(host.library.module(), call.dll, call.function, call.replacement);
            } catch (const std::runtime_error &) {
                break;  // The plug-in does not make this call.
            }
            log_lines();

            // A call the plug-in imports but does not store with changes
            // nothing; every other one fails every scan.
            bool failed = false;
            for (int scan = 0; scan < 3; scan++) {
                store_block_byte(feeder.block().card_scan_request, 1);
                HRESULT result = host.poll(0);
                std::optional<CardgateHost::AimeId> id = host.aime_id();
                std::vector<std::string> lines = log_lines();
                if (result == S_OK) {
                    ASSERT_TRUE(id.has_value());
                    EXPECT_EQ(hex_of_id(*id), hex_of_file(dir.read_file("DEVICE\\aime.txt")))
                        << "scan " << scan << " handed out an ID its file does not hold";
                    EXPECT_FALSE(failed) << "scan " << scan << " stored what an earlier one could not";
                    break;
                }
                failed = true;
                EXPECT_EQ(E_FAIL, result) << "scan " << scan;
                EXPECT_EQ(std::nullopt, id) << "scan " << scan;
                ASSERT_FALSE(lines.empty());
                EXPECT_TRUE(std::regex_match(lines.back(), WRITE_FAILED)) << lines.back();
            }
            if (!failed) break;
            if (malformed_before) calls_tried++;
            std::set<std::string> expected =
                malformed_before ? std::set<std::string>{"aime.txt"} : std::set<std::string>{};
            EXPECT_EQ(expected, folder_entries(dir.path() / "DEVICE"));
            if (malformed_before) EXPECT_EQ(MALFORMED, dir.read_file("DEVICE\\aime.txt"));

            patch.reset();
            store_block_byte(feeder.block().card_scan_request, 1);
            EXPECT_EQ(S_OK, host.poll(0));
            std::optional<CardgateHost::AimeId> id = host.aime_id();
            ASSERT_TRUE(id.has_value());
            EXPECT_EQ(hex_of_id(*id), hex_of_file(dir.read_file("DEVICE\\aime.txt")));
            log_lines();
        }
    }
    EXPECT_GE(calls_tried, 3) << "the plug-in's write, flush and close calls were not found among its imports";
}

TEST_F(UnwritableIdFiles, ARealFullDiskKeepsTheOldFileAndHandsOutNoId)
{
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "no small file system mounted here (KESTROVA_SMALL_DISK)";
    disk.empty();
    std::filesystem::path folder = disk.root() / "DEVICE";
    std::filesystem::create_directories(folder);
    std::string aime_path = (folder / "aime.txt").string();
    scratch.write_settings("[aime]\naimePath=" + aime_path + "\n");
    ASSERT_EQ(S_OK, cardgate.init());
    auto read = [](const std::string &path) {
        std::string content;
        if (FILE *file = std::fopen(path.c_str(), "rb")) {
            char buffer[256];
            for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                content.append(buffer, got);
            std::fclose(file);
        }
        return content;
    };

    // No file and no room: six scans, no card, nothing left behind.
    disk.fill(false);
    log_lines();
    for (int scan = 0; scan < 6; scan++) {
        HRESULT result = requested_scan();
        std::optional<CardgateHost::AimeId> id = cardgate.aime_id();
        if (id) {
            EXPECT_EQ(hex_of_id(*id), hex_of_file(read(aime_path))) << "scan " << scan;
        }
        EXPECT_EQ(E_FAIL, result) << "scan " << scan;
        EXPECT_EQ(std::nullopt, id);
    }
    EXPECT_EQ(std::set<std::string>{}, folder_entries(folder));
    std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(cardgate_line(LINE_WRITE_FAILED, aime_path.c_str(), 28), lines.back());

    // A malformed file and no room at all: the new ID cannot be written, so
    // the file is never moved aside and stays at its name.
    disk.empty();
    std::filesystem::create_directories(folder);
    {
        FILE *file = std::fopen(aime_path.c_str(), "wb");
        std::fputs(MALFORMED, file);
        std::fclose(file);
    }
    disk.fill(false);
    log_lines();
    EXPECT_EQ(E_FAIL, requested_scan());
    EXPECT_EQ(std::nullopt, cardgate.aime_id());
    EXPECT_EQ(MALFORMED, read(aime_path));
    EXPECT_EQ((std::set<std::string>{"aime.txt"}), folder_entries(folder));
    log_lines();

    // Room again: the next scan stores a new ID, and hands out that one.
    for (const auto &entry : std::filesystem::directory_iterator(disk.root())) {
        if (entry.path().filename() != "DEVICE") std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(S_OK, requested_scan());
    std::optional<CardgateHost::AimeId> id = cardgate.aime_id();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(hex_of_id(*id), hex_of_file(read(aime_path)));
    disk.empty();
    log_lines();
}

}  // namespace
