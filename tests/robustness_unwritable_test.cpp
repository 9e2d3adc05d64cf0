// Campaign: ID files that cannot be written or read, for both files. A folder
// that does not exist, a file or backup that another process holds open, a
// read-only file, a folder in the file's place: each ends in the described
// result, with the player's file left as it was and a log line that says why.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cardgate_fixture.h"
#include "held_file.h"
#include "sample_cards.h"
#include "text.h"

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
Obstacle hold(const std::string &path, DWORD share) { return std::make_shared<HeldFile>(wide_from_utf8(path), share); }

class UnwritableIdFiles : public CardgateTest {};

TEST_F(UnwritableIdFiles, FilesThatCannotBeWrittenGiveTheDescribedResultAndStayAsTheyWere)
{
    enum class Content { none, valid, malformed };
    struct Case {
        const char *what;
        Content content;
        std::function<Obstacle(const std::string &path)> obstacle;
        const char *older_backup;  // null: none
        HRESULT result;
        // The log, as patterns in which @ stands for the file's path.
        std::vector<std::string> lines;
    } cases[] = {
        {"its folder does not exist", Content::none,
         [](const std::string &path) { RemoveDirectoryW(L"DEVICE"); (void)path; return nullptr; }, nullptr, E_FAIL,
         {"@: fopen failed: 2"}},
        {"a folder stands in its place", Content::none,
         [](const std::string &path) { CreateDirectoryW(wide_from_utf8(path).c_str(), nullptr); return nullptr; }, nullptr, E_FAIL,
         {"@: fopen failed: 13"}},
        {"another process holds it and shares nothing", Content::valid,
         [](const std::string &path) { return hold(path, 0); }, nullptr, E_FAIL,
         {"@: unreadable, left unchanged: cannot keep a copy as @.bak: error 32"}},
        {"another process holds it and lets others write, not read", Content::valid,
         [](const std::string &path) { return hold(path, FILE_SHARE_WRITE); }, nullptr, E_FAIL,
         {"@: unreadable, left unchanged: cannot keep a copy as @.bak: error 32"}},
        {"another process holds it and lets others read, not write", Content::valid,
         [](const std::string &path) { return hold(path, FILE_SHARE_READ); }, nullptr, S_OK, {}},
        {"malformed, and another process holds it and lets others read, not write", Content::malformed,
         [](const std::string &path) { return hold(path, FILE_SHARE_READ); }, nullptr, E_FAIL,
         {"@: fscanf[2] failed: 0", "@: malformed, its contents kept as @.bak before a new ID replaces it",
          "@: fopen failed: 13"}},
        {"malformed, and another process holds its older backup", Content::malformed,
         [](const std::string &path) { return hold(path + ".bak", 0); }, "an older backup\n", E_FAIL, {"@: fscanf[2] failed: 0", "@: malformed, left unchanged: cannot keep a copy as @.bak: error 32"}},
        {"read-only", Content::valid,
         [](const std::string &path) { SetFileAttributesW(wide_from_utf8(path).c_str(), FILE_ATTRIBUTE_READONLY); return nullptr; },
         nullptr, S_OK, {}},
    };

    for (const Target &target : TARGETS) {
        for (const Case &c : cases) {
            std::string path = target.path;
            SCOPED_TRACE(path + ": " + c.what);
            ScratchDirectory dir;
            CreateDirectoryW(L"DEVICE", nullptr);
            dir.write_settings(target.settings);
            ASSERT_EQ(S_OK, cardgate.init());
            std::string content = c.content == Content::valid ? target.valid : c.content == Content::malformed ? MALFORMED : "";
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
            EXPECT_EQ(c.result == S_OK, aime.has_value() || felica.has_value()) << "an ID is ready exactly on S_OK";
            if (c.content != Content::none) {
                EXPECT_EQ(content, dir.read_file(path)) << "the file changed";
            } else {
                EXPECT_FALSE(dir.exists(path) && !std::filesystem::is_directory(dir.path() / path)) << "a file was made";
            }
            std::vector<std::string> expected;
            for (std::string line : c.lines) {
                for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, path);
                expected.push_back("Cardgate DLL: " + line + "\n");
            }
            EXPECT_EQ(expected, log_lines());
            if (c.lines.size() == 3) {  // Read, copied, then the write failed.
                EXPECT_EQ(content, dir.read_file(path + ".bak")) << "the copy was kept";
            } else {
                EXPECT_EQ(c.older_backup ? c.older_backup : "", dir.read_file(path + ".bak"))
                    << "no copy, or the older one as it was";
            }
        }
    }
}

// A copy of a read-only file is read-only too, and an older copy that cannot
// be replaced would then stop every later backup, so the plug-in keeps its
// copies writable.
TEST_F(UnwritableIdFiles, TheBackupOfAReadOnlyFileCanBeReplacedByTheNextOne)
{
    init();
    scratch.write_file("DEVICE\\aime.txt", MALFORMED);
    SetFileAttributesW(L"DEVICE\\aime.txt", FILE_ATTRIBUTE_READONLY);
    requested_scan();  // E_FAIL where read-only files cannot be written; a new ID where they can (as root).
    SetFileAttributesW(L"DEVICE\\aime.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(MALFORMED, scratch.read_file("DEVICE\\aime.txt.bak"));
    EXPECT_EQ(0u, GetFileAttributesW(L"DEVICE\\aime.txt.bak") & FILE_ATTRIBUTE_READONLY);

    scratch.write_file("DEVICE\\aime.txt", "a second malformed file\n");
    EXPECT_EQ(S_OK, requested_scan());
    EXPECT_EQ("a second malformed file\n", scratch.read_file("DEVICE\\aime.txt.bak"));
    log_lines();
}

}  // namespace
