// --remember: the pairing code kept in a file across runs, readable only by
// the user, replaced only in one step and only when asked; a file that is
// there but cannot be read now, or holds no code, stops the panel and stays
// as it was; of two panels writing it at once one wins and the other takes
// the winner's code.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "pairing_code.h"
#include "scratch_directory.h"
#include "win32_handles.h"

namespace {

const char *const NOT_REPLACING = "not replacing";

std::string failure_of(const std::filesystem::path &file, bool draw_new)
{
    try {
        RememberedCode remembered = remembered_pairing_code(file, draw_new);
        return "accepted, code " + remembered.code;
    } catch (const RememberedCodeError &error) {
        return error.what();
    }
}

// The current user's SID, as the process token names it.
std::string current_user_sid()
{
    HANDLE raw = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
    win32::unique_handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    EXPECT_TRUE(GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size));
    SID *sid = static_cast<SID *>(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid);
    return std::string(reinterpret_cast<const char *>(sid), GetLengthSid(sid));
}

TEST(RememberedCode, IsDrawnOnceThenReadBackUntilANewOneIsAskedFor)
{
    ScratchDirectory scratch;
    const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;

    RememberedCode first = remembered_pairing_code(file, false);
    EXPECT_TRUE(first.drawn);
    EXPECT_TRUE(is_pairing_code(first.code)) << first.code;
    EXPECT_EQ(first.code + "\r\n", scratch.read_file(REMEMBERED_CODE_FILE_NAME));

    RememberedCode again = remembered_pairing_code(file, false);
    EXPECT_FALSE(again.drawn);
    EXPECT_EQ(first.code, again.code);

    RememberedCode fresh = remembered_pairing_code(file, true);
    EXPECT_TRUE(fresh.drawn);
    EXPECT_NE(first.code, fresh.code);
    EXPECT_EQ(fresh.code + "\r\n", scratch.read_file(REMEMBERED_CODE_FILE_NAME));
    EXPECT_FALSE(std::filesystem::exists(file.wstring() + L".tmp"));

    // A code written by hand, with or without a line end, is taken as it is.
    scratch.write_file(REMEMBERED_CODE_FILE_NAME, "abcdefghijkmnpqr");
    EXPECT_EQ("abcdefghijkmnpqr", remembered_pairing_code(file, false).code);
}

// Windows keeps the one entry the panel writes; Wine keeps Unix permissions
// only and describes them as entries for the owner and for LocalSystem,
// with one for Everyone when others may read. Either way no one else may
// open the file.
TEST(RememberedCode, OnlyTheCurrentUserMayOpenTheFile)
{
    ScratchDirectory scratch;
    const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;
    remembered_pairing_code(file, false);
    const std::string user = current_user_sid();
    BYTE system_sid[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system_sid;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system_sid, &system_size));
    const std::string local_system(reinterpret_cast<const char *>(system_sid), system_size);
    for (bool draw_new : {false, true}) {
        if (draw_new) remembered_pairing_code(file, true);  // the replacement gets the same permissions
        SCOPED_TRACE(draw_new ? "after --new-code" : "first written");
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                       nullptr, &dacl, nullptr, &descriptor));
        win32::unique_local_memory owner(descriptor);
        ASSERT_NE(nullptr, dacl) << "no DACL lets everyone in";
        bool user_allowed = false;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE *ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void **>(&ace)));
            ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType) << "entry " << i;
            SID *sid = reinterpret_cast<SID *>(&ace->SidStart);
            std::string who(reinterpret_cast<const char *>(sid), GetLengthSid(sid));
            EXPECT_TRUE(who == user || who == local_system) << "entry " << i << " lets someone else in";
            user_allowed = user_allowed || (who == user && (ace->Mask & FILE_GENERIC_READ) == FILE_GENERIC_READ);
        }
        EXPECT_TRUE(user_allowed) << "the user cannot read it";
    }
}

TEST(RememberedCode, AFileThatHoldsNoCodeStopsThePanelAndStaysAsItWas)
{
    struct Case {
        const char *name;
        std::string content;
    } const cases[] = {
        {"empty", ""},
        {"too short", "abcdefghijkmnpq\r\n"},
        {"a look-alike letter", "abcdefghijklmnpq\r\n"},
        {"upper case", "ABCDEFGHIJKMNPQR\r\n"},
        {"someone else's text", "[settings]\r\nport=8732\r\n"},
        {"longer than any code file", std::string(100, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;
        scratch.write_file(REMEMBERED_CODE_FILE_NAME, c.content);
        std::string failure = failure_of(file, false);
        EXPECT_NE(std::string::npos, failure.find("holds no pairing code; not replacing it")) << failure;
        EXPECT_NE(std::string::npos, failure.find("--new-code")) << failure;
        EXPECT_EQ(c.content, scratch.read_file(REMEMBERED_CODE_FILE_NAME));
    }
}

TEST(RememberedCode, AFileThatCannotBeReadNowIsNeverReplaced)
{
    ScratchDirectory scratch;
    const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;
    const std::string kept = "abcdefghijkmnpqr\r\n";
    scratch.write_file(REMEMBERED_CODE_FILE_NAME, kept);
    {
        // Another program holds it open and lets no one else in.
        win32::unique_file held(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held) << GetLastError();
        std::string failure = failure_of(file, false);
        EXPECT_NE(std::string::npos, failure.find("cannot read the remembered pairing code")) << failure;
        EXPECT_NE(std::string::npos, failure.find("another program has it open")) << failure;
        EXPECT_NE(std::string::npos, failure.find(NOT_REPLACING)) << failure;
        // Asked for a new code, it still cannot take the file's place.
        failure = failure_of(file, true);
        EXPECT_NE(std::string::npos, failure.find("cannot put the pairing code in")) << failure;
        EXPECT_FALSE(std::filesystem::exists(file.wstring() + L".tmp"));
    }
    EXPECT_EQ(kept, scratch.read_file(REMEMBERED_CODE_FILE_NAME));

    // A folder by the file's name opens as no file.
    ScratchDirectory other;
    const std::filesystem::path folder = other.path() / REMEMBERED_CODE_FILE_NAME;
    std::filesystem::create_directory(folder);
    std::string failure = failure_of(folder, false);
    EXPECT_NE(std::string::npos, failure.find("cannot read the remembered pairing code")) << failure;
    EXPECT_NE(std::string::npos, failure.find(NOT_REPLACING)) << failure;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// The names in the folder: nothing but the code file is left behind.
std::set<std::wstring> names_in(const std::filesystem::path &folder)
{
    std::set<std::wstring> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().wstring());
    return names;
}

// Two panels that looked at the file at the same moment, then decide one
// after the other: the first wins, the second takes its code and says so.
TEST(RememberedCode, OfTwoPanelsAtOnceOneWinsAndTheOtherTakesItsCode)
{
    struct Case {
        const char *name;
        const char *before;  // nullptr: no file yet
        bool first_draws_new, second_draws_new;
    } const cases[] = {
        {"--remember twice, no file yet", nullptr, false, false},
        {"--new-code twice, no file yet", nullptr, true, true},
        {"--remember and --new-code, no file yet", nullptr, false, true},
        {"--new-code twice over a kept code", "abcdefghijkmnpqr\r\n", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;
        if (c.before) scratch.write_file(REMEMBERED_CODE_FILE_NAME, c.before);
        CodeFileLook first_look = look_at_code_file(file, c.first_draws_new);
        CodeFileLook second_look = look_at_code_file(file, c.second_draws_new);

        RememberedCode first = remember_code(file, c.first_draws_new, first_look);
        RememberedCode second = remember_code(file, c.second_draws_new, second_look);
        EXPECT_TRUE(first.drawn && !first.from_another_panel);
        EXPECT_TRUE(!second.drawn && second.from_another_panel);
        EXPECT_EQ(first.code, second.code);
        EXPECT_EQ(first.code + "\r\n", scratch.read_file(REMEMBERED_CODE_FILE_NAME));
        EXPECT_EQ(std::set<std::wstring>{REMEMBERED_CODE_FILE_NAME}, names_in(scratch.path()));
    }
}

TEST(RememberedCode, PanelsStartingTogetherAllEndWithTheOneCodeTheFileKeeps)
{
    constexpr int PANELS = 6;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ScratchDirectory scratch;
        const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;
        std::vector<RememberedCode> codes(PANELS);
        std::vector<std::string> failures(PANELS);
        {
            std::vector<std::jthread> panels;
            for (int i = 0; i < PANELS; ++i) {
                panels.emplace_back([&, i] {
                    try {
                        codes[i] = remembered_pairing_code(file, false);
                    } catch (const std::exception &error) {
                        failures[i] = error.what();
                    }
                });
            }
        }
        int drawn = 0;
        for (int i = 0; i < PANELS; ++i) {
            EXPECT_EQ("", failures[i]);
            EXPECT_EQ(codes[0].code, codes[i].code) << "panel " << i;
            drawn += codes[i].drawn;
        }
        EXPECT_EQ(1, drawn) << "panels that say their code is new and remembered";
        EXPECT_EQ(codes[0].code + "\r\n", scratch.read_file(REMEMBERED_CODE_FILE_NAME));
        EXPECT_EQ(std::set<std::wstring>{REMEMBERED_CODE_FILE_NAME}, names_in(scratch.path()));
    }
}

// A panel that finds another one replacing the code waits for it and takes
// its code; what stands in the way for longer is left as it is.
TEST(RememberedCode, ANewCodeWaitsForAnotherPanelsReplacement)
{
    ScratchDirectory scratch;
    const std::filesystem::path file = scratch.path() / REMEMBERED_CODE_FILE_NAME;
    const std::wstring marker = std::wstring(REMEMBERED_CODE_FILE_NAME) + L".new";
    scratch.write_file(REMEMBERED_CODE_FILE_NAME, "abcdefghijkmnpqr\r\n");
    scratch.write_file(marker, "stuvwxyz23456789\r\n");
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(MoveFileExW((scratch.path() / marker).c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
            << GetLastError();
    });
    RememberedCode taken = remembered_pairing_code(file, true);
    other.join();
    EXPECT_TRUE(taken.from_another_panel);
    EXPECT_EQ("stuvwxyz23456789", taken.code);
    EXPECT_EQ(std::set<std::wstring>{REMEMBERED_CODE_FILE_NAME}, names_in(scratch.path()));

    scratch.write_file(marker, "left by a panel that died");
    std::string failure = failure_of(file, true);
    EXPECT_NE(std::string::npos, failure.find("kestrova-panel.code.new stands beside the remembered code")) << failure;
    EXPECT_EQ("stuvwxyz23456789\r\n", scratch.read_file(REMEMBERED_CODE_FILE_NAME));
    EXPECT_EQ("left by a panel that died", scratch.read_file(marker));
}

}  // namespace
