// Campaign: hostile settings. Garbage for every key of both sections (the
// slider's switches too), paths of 259, 260 and 1000 characters, paths with
// CJK and accented names, and a settings file that is missing, empty, a
// folder, garbage or held by another process. Numbers follow the platform's
// reading of the file with the low-8-bit and non-zero rules, long paths are
// cut to 259 characters and still handled soundly, and every init writes its
// one settings line.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "campaign.h"
#include "cardgate_fixture.h"
#include "deckgate_host.h"
#include "held_file.h"
#include "iat_patch.h"
#include "id_texts.h"
#include "sample_cards.h"
#include "slider_run.h"
#include "text.h"
#include "win32_handles.h"

namespace {

const std::regex SETTINGS_LINE("NFC: felicaPath GetLastError [0-9a-f]+\n");

// Keys a test can press and see, and one that no setting below selects.
bool pressable(int vk)
{
    return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN;
}
BYTE bystander(int vk)
{
    return vk == 'Q' ? 'W' : 'Q';
}

// Values that are not plain numbers, with some whose low 8 bits are a key
// (and one whose low 8 bits are 0 though it is no 0).
const char *const GARBAGE[] = {"abc",        "-1", "-300", "-191", "288",   "65601", "99999999999", "4294967296",
                               "4294967361", "",   "0x41", "0X20", "  65",  "+66",   "1e3",         "65abc",
                               "\t",         "=",  ";65",  "0",    "00065", "6 5",   "256"};

// More of them, made up, for the stress run.
std::string random_garbage(std::mt19937 &random)
{
    static const char alphabet[] = "0123456789+-xXaAeE \t;=.";
    std::string value(random() % 15, ' ');
    for (char &c : value)
        c = alphabet[random() % (sizeof alphabet - 1)];
    return value;
}

// What the platform makes of the key in the settings file, given the key's
// default (an empty value, for one, gives the default): the reference for
// the plug-ins.
int platform_int(const wchar_t *section, const std::string &key, int default_value)
{
    return int(GetPrivateProfileIntW(section, wide_from_utf8(key).c_str(), default_value, L".\\segatools.ini"));
}

class HostileSettings : public CardgateTest {
protected:
    // One cardgate init on the settings, written to the working directory
    // as it stands, with its one settings line checked.
    void init_on(const std::string &settings)
    {
        std::FILE *file = std::fopen("segatools.ini", "wb");
        std::fwrite(settings.data(), 1, settings.size(), file);
        std::fclose(file);
        ASSERT_EQ(S_OK, cardgate.init());
        std::vector<std::string> lines = log_lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(std::regex_match(lines[0], SETTINGS_LINE)) << lines[0];
    }

    // A scan with the given key held, and what it left ready.
    bool scan_with_key(BYTE vk)
    {
        keys.press(vk);
        HRESULT result = cardgate.poll(0);
        keys.release(vk);
        EXPECT_EQ(S_OK, result);
        return cardgate.aime_id().has_value();
    }

    void judge_value(const std::string &value, DeckgateHost &deckgate)
    {
        SCOPED_TRACE("value \"" + value + "\"");
        std::remove("DEVICE\\aime.txt");
        std::remove("DEVICE\\felica.txt");

        // aimeGen: an Aime ID generated, or (off) the FeliCa file read.
        scratch.write_file("DEVICE\\felica.txt", SAMPLE_FELICA_IDM_FILE);
        init_on("[aime]\naimeGen=" + value + "\n");
        bool aime_gen = platform_int(L"aime", "aimeGen", 1) != 0;
        EXPECT_EQ(S_OK, requested_scan());
        EXPECT_EQ(aime_gen, cardgate.aime_id().has_value());
        EXPECT_EQ(!aime_gen, cardgate.felica_id().has_value());
        EXPECT_EQ(aime_gen, scratch.exists("DEVICE\\aime.txt"));
        log_lines();
        std::remove("DEVICE\\aime.txt");
        std::remove("DEVICE\\felica.txt");

        // felicaGen: a FeliCa IDm generated, or nothing.
        init_on("[aime]\naimeGen=0\nfelicaGen=" + value + "\n");
        bool felica_gen = platform_int(L"aime", "felicaGen", 0) != 0;
        EXPECT_EQ(S_OK, requested_scan());
        EXPECT_EQ(felica_gen, cardgate.felica_id().has_value());
        EXPECT_EQ(felica_gen, scratch.exists("DEVICE\\felica.txt"));
        log_lines();
        std::remove("DEVICE\\felica.txt");

        // scan: the key of the low 8 bits, and no other.
        scratch.write_file("DEVICE\\aime.txt", SAMPLE_AIME_ID_FILE);
        init_on("[aime]\naimeGen=0\nscan=" + value + "\n");
        int scan_key = platform_int(L"aime", "scan", VK_RETURN) & 0xFF;
        if (pressable(scan_key)) {
            EXPECT_TRUE(scan_with_key(BYTE(scan_key))) << "key " << scan_key;
            EXPECT_EQ(SAMPLE_AIME_ID, cardgate.aime_id());
        }
        EXPECT_FALSE(scan_with_key(bystander(scan_key))) << "key " << scan_key;
        EXPECT_TRUE(log_lines().empty());

        // deckgate's keys, one at a time, the others left at their defaults.
        const std::pair<const char *, int> deckgate_keys[] = {
            {"test", '1'}, {"service", '2'}, {"coin", '3'}, {"ir", VK_SPACE}};
        for (auto [key, default_key] : deckgate_keys) {
            scratch.write_settings(std::string("[io3]\n") + key + "=" + value + "\n");
            deckgate.jvs_init();
            int vk = platform_int(L"io3", key, default_key) & 0xFF;
            for (BYTE pressed : {BYTE(vk), bystander(vk)}) {
                if (!pressable(pressed)) continue;
                bool selected = pressed == vk;
                uint16_t coins = deckgate.coins();
                keys.press(pressed);
                DeckgateHost::PollResult polled = deckgate.poll();
                uint16_t coins_after = deckgate.coins();
                keys.release(pressed);
                deckgate.poll();  // Lets the IR level fall back.
                deckgate.coins();
                // The key may also be another input's default: only this input's bit counts.
                bool seen = std::string(key) == "test"      ? (polled.buttons & 0x01) != 0
                            : std::string(key) == "service" ? (polled.buttons & 0x02) != 0
                            : std::string(key) == "coin"    ? coins_after == coins + 1
                                                            : (polled.ir & 0x01) != 0;
                EXPECT_EQ(selected, seen) << key << " key " << vk << ", pressed " << int(pressed);
            }
        }
    }
};

TEST_F(HostileSettings, GarbageNumbersFollowThePlatformsReadingAndTheLowEightBitRule)
{
    Campaign campaign("settings garbage", 0);
    DeckgateHost deckgate;
    for (const char *value : GARBAGE)
        judge_value(value, deckgate);

    std::mt19937 random(campaign.round_seed());
    int made_up = 0;
    while (campaign.next_round() && !HasFailure()) {
        judge_value(random_garbage(random), deckgate);
        made_up++;
    }
    campaign.report(std::to_string(std::size(GARBAGE) + made_up) + " values for each of the 7 number keys (" +
                    std::to_string(made_up) + " made up)");
}

// The slider thread's timers and wake events, counted as deckgate makes them.
std::atomic<int> slider_timers_made, slider_wake_events_made;

HANDLE WINAPI counting_create_timer(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access)
{
    slider_timers_made++;
    return CreateWaitableTimerExW(attributes, name, flags, access);
}

HANDLE WINAPI counting_create_event(LPSECURITY_ATTRIBUTES attributes, BOOL manual, BOOL initial, LPCSTR name)
{
    if (name != nullptr && std::string(name) == SHARED_BLOCK_WAKE_NAME) slider_wake_events_made++;
    return CreateEventA(attributes, manual, initial, name);
}

// sliderTimer and sliderWake are switches: on for any value the platform
// reads as non-zero, off otherwise; on, the thread makes its timer (and,
// for the wake, its event); in every case it calls back and stops.
TEST_F(HostileSettings, SliderSwitchesFollowThePlatformsReadingAndTheNonZeroRule)
{
    for (const char *key : {"sliderTimer", "sliderWake"}) {
        for (const char *value : GARBAGE) {
            SCOPED_TRACE(std::string(key) + "=\"" + value + "\"");
            scratch.write_settings(std::string("[io3]\n") + key + "=" + value + "\n");
            bool on = platform_int(L"io3", key, 0) != 0;
            bool wake = on && std::string(key) == "sliderWake";
            DeckgateHost deckgate;
            load_slider(deckgate);
            ImportPatch timer(deckgate.library.module(), "kernel32.dll", "CreateWaitableTimerExW",
                              reinterpret_cast<void *>(counting_create_timer));
            ImportPatch event(deckgate.library.module(), "kernel32.dll", "CreateEventA",
                              reinterpret_cast<void *>(counting_create_event));
            slider_timers_made = slider_wake_events_made = 0;
            slider_calls = 0;
            deckgate.slider_start(counting_slider_callback);
            EXPECT_TRUE(wait_for_slider_calls(5));
            deckgate.slider_stop();
            EXPECT_EQ(on ? 1 : 0, slider_timers_made.load());
            EXPECT_EQ(wake ? 1 : 0, slider_wake_events_made.load());
        }
    }
}

// The narrow text of a path as the log shows it: the platform's conversion
// to its narrow character set, '?' for what that set cannot hold.
std::string as_logged(const std::wstring &path)
{
    return in_code_page(CP_ACP, path);
}

std::string utf16_settings(const std::wstring &text)
{
    std::wstring with_bom = L"\uFEFF" + text;
    return std::string(reinterpret_cast<const char *>(with_bom.data()), with_bom.size() * sizeof(wchar_t));
}

// A relative path of `length` characters through folders of 50 characters
// each, so that no single name is too long for the file system.
std::wstring long_path(size_t length)
{
    std::wstring path;
    while (path.size() < length) {
        std::wstring segment = L"folder" + std::to_wstring(path.size() / 50);
        segment.resize(49, L'x');
        path += segment + L"\\";
    }
    path.resize(length);
    path.back() = L't';  // Never a folder separator at the end.
    return path;
}

// Makes every folder on the way to `path`, however long, through the
// form of path that has no length limit.
void make_folders_to(const std::wstring &path)
{
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring full = std::wstring(L"\\\\?\\") + cwd + L"\\" + path;
    for (size_t at = full.find(L'\\', 8 + wcslen(cwd)); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
        CreateDirectoryW(full.substr(0, at).c_str(), nullptr);
    }
}

std::wstring full_long_form(const std::wstring &relative)
{
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    return std::wstring(L"\\\\?\\") + cwd + L"\\" + relative;
}

std::optional<std::string> read_long(const std::wstring &relative)
{
    win32::unique_file file(CreateFileW(full_long_form(relative).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    char buffer[256];
    DWORD got = 0;
    ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr);
    return std::string(buffer, got);
}

void write_long(const std::wstring &relative, const std::string &content)
{
    win32::unique_file file(
        CreateFileW(full_long_form(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), content.data(), DWORD(content.size()), &written, nullptr);
}

// Removes a folder and all in it, however deep, given the form of its path
// that has no length limit.
void remove_tree(const std::wstring &full)
{
    WIN32_FIND_DATAW entry;
    // The search ends before the folder itself is removed.
    if (win32::unique_find_handle find{FindFirstFileW((full + L"\\*").c_str(), &entry)}) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = full + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    RemoveDirectoryW(full.c_str());
}

// The deep folders of a long path, removed when the object ends: the scratch
// folder's own clean-up cannot reach them.
struct DeepFolders {
    std::wstring top;
    ~DeepFolders() { remove_tree(full_long_form(top)); }
};

TEST_F(HostileSettings, LongPathsAreCutTo259CharactersAndStillHandledSoundly)
{
    for (size_t length : {259, 260, 1000}) {
        SCOPED_TRACE("aimePath of " + std::to_string(length) + " characters");
        ScratchDirectory dir;
        std::wstring path = long_path(length);
        DeepFolders folders{path.substr(0, path.find(L'\\'))};
        std::wstring used = path.substr(0, 259);
        make_folders_to(used);
        std::string logged = as_logged(used);

        // A new ID where the cut path leads, or, where the platform will not
        // open a path that long, the generator's failure naming the cut path.
        init_on(utf16_settings(L"[aime]\r\naimePath=" + path + L"\r\n"));
        HRESULT result = requested_scan();
        std::vector<std::string> lines = log_lines();
        std::printf("aimePath of %zu characters: %s\n", length,
                    result == S_OK ? "a new ID at the cut path" : "the generator's failure, naming the cut path");
        if (result == S_OK) {
            EXPECT_EQ(std::vector<std::string>{"Cardgate DLL: Generated random AiMe ID\n"}, lines);
            ASSERT_TRUE(cardgate.aime_id().has_value());
            std::optional<std::string> file = read_long(used);
            ASSERT_TRUE(file.has_value()) << "no file at the cut path";
            EXPECT_TRUE(std::regex_match(*file, std::regex("[0-24-9][0-9]{19}\r\n"))) << *file;
        } else {
            EXPECT_EQ(E_FAIL, result);
            ASSERT_EQ(1u, lines.size());
            EXPECT_TRUE(std::regex_match(lines[0], std::regex("Cardgate DLL: (.*): fopen failed: \\d+\n"))) << lines[0];
            EXPECT_EQ(0u, lines[0].find("Cardgate DLL: " + logged + ": ")) << lines[0];
        }

        // A malformed file there: moved aside under a name 263 characters
        // long, named whole in the log, or the file is left alone.
        write_long(used, "01 GG\n");
        result = requested_scan();
        lines = log_lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ("Cardgate DLL: " + logged + ": fscanf[1] failed: 0\n", lines[0]);
        std::printf("  malformed there: %s\n",
                    result == S_OK ? "moved aside as .bak, then replaced" : "left unchanged");
        if (result == S_OK) {
            EXPECT_EQ(cardgate_line(LINE_MOVED_ASIDE, logged.c_str(), logged.c_str(), ".bak"), lines[1]);
            EXPECT_EQ("01 GG\n", read_long(used + L".bak").value_or("no backup"));
        } else {
            EXPECT_EQ(E_FAIL, result);
            EXPECT_EQ(0u,
                      lines[1].find("Cardgate DLL: " + logged +
                                    ": malformed, left unchanged: cannot move it aside as " + logged + ".bak: error "))
                << lines[1];
            EXPECT_EQ("01 GG\n", read_long(used).value_or("gone"));
        }
    }
}

TEST_F(HostileSettings, NonAsciiFolderNamesOpenAndLogWholeLines)
{
    // The game's own folder has a CJK and an accented name, and so do the
    // folders that the settings name.
    const std::wstring game = L"\u30B2\u30FC\u30E0 \u00E9t\u00E9";
    CreateDirectoryW(game.c_str(), nullptr);
    SetCurrentDirectoryW(game.c_str());
    CreateDirectoryW(L"DEVICE", nullptr);
    const std::wstring cards = L"\u5361\u7247 Jos\u00E9";
    CreateDirectoryW(cards.c_str(), nullptr);
    const std::wstring aime = cards + L"\\\u00E0\u00EF\u00F1.txt";
    const std::wstring felica = L"\u65E0\u6B64\u6587\u4EF6\u5939\\felica.txt";  // A folder that does not exist.

    // Defaults, relative to the non-ASCII working directory.
    init_on("");
    ASSERT_EQ(S_OK, requested_scan());
    std::optional<CardgateHost::AimeId> generated = cardgate.aime_id();
    ASSERT_TRUE(generated.has_value());
    log_lines();
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(generated, cardgate.aime_id()) << "read back from DEVICE\\aime.txt";

    // Named in a UTF-16 settings file: generated, read back, kept when malformed.
    init_on(utf16_settings(L"[aime]\r\naimePath=" + aime + L"\r\nfelicaPath=" + felica + L"\r\n"));
    ASSERT_EQ(S_OK, requested_scan());
    generated = cardgate.aime_id();
    ASSERT_TRUE(generated.has_value());
    log_lines();
    ASSERT_EQ(S_OK, requested_scan());
    EXPECT_EQ(generated, cardgate.aime_id());
    {
        win32::unique_file file(CreateFileW(aime.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written;
        WriteFile(file.get(), "01 23 45", 8, &written, nullptr);
    }
    ASSERT_EQ(S_OK, requested_scan());
    std::string logged = as_logged(aime);
    EXPECT_EQ((std::vector<std::string>{"Cardgate DLL: " + logged + ": fscanf[3] failed: -1\n",
                                        cardgate_line(LINE_MOVED_ASIDE, logged.c_str(), logged.c_str(), ".bak"),
                                        "Cardgate DLL: Generated random AiMe ID\n"}),
              log_lines());

    // The FeliCa generator into a folder that does not exist says so, whole.
    init_on(
        utf16_settings(L"[aime]\r\naimeGen=0\r\nfelicaGen=1\r\naimePath=none.txt\r\nfelicaPath=" + felica + L"\r\n"));
    EXPECT_EQ(E_FAIL, requested_scan());
    EXPECT_EQ(std::vector<std::string>{"Cardgate DLL: " + as_logged(felica) + ": fopen failed: 2\n"}, log_lines());

    // A UTF-8 settings file is read in the narrow character set: a path that
    // then names a folder that is not there fails soundly; one that does
    // name it works.
    std::string utf8_settings = "[aime]\naimePath=\xE5\x8D\xA1\xE7\x89\x87 Jos\xC3\xA9\\utf8.txt\n";
    init_on(utf8_settings);
    HRESULT result = requested_scan();
    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(1u, lines.size());
    if (result == S_OK) {
        EXPECT_EQ("Cardgate DLL: Generated random AiMe ID\n", lines[0]);
    } else {
        EXPECT_EQ(E_FAIL, result);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("Cardgate DLL: [^\n]*utf8\\.txt: fopen failed: 2\n")))
            << lines[0];
    }
    SetCurrentDirectoryW(scratch.path().c_str());
}

TEST_F(HostileSettings, ASettingsFileThatCannotBeReadGivesTheDefaults)
{
    struct Case {
        const char *what;
        std::function<std::shared_ptr<void>()> prepare;
    } cases[] = {
        {"missing", [] { return nullptr; }},
        {"empty",
         [] {
             std::FILE *f = std::fopen("segatools.ini", "wb");
             std::fclose(f);
             return nullptr;
         }},
        {"a folder",
         [] {
             CreateDirectoryW(L"segatools.ini", nullptr);
             return nullptr;
         }},
        {"binary garbage",
         [] {
             std::string bytes(4096, '\0');
             std::mt19937 random(7);
             for (char &c : bytes)
                 c = char(random());
             std::FILE *f = std::fopen("segatools.ini", "wb");
             std::fwrite(bytes.data(), 1, bytes.size(), f);
             std::fclose(f);
             return nullptr;
         }},
        {"held by another process that shares nothing",
         [] {
             std::FILE *f = std::fopen("segatools.ini", "wb");
             std::fputs("[aime]\naimeGen=0\nscan=65\n[io3]\ntest=65\n", f);
             std::fclose(f);
             return std::shared_ptr<void>(std::make_shared<HeldFile>(L"segatools.ini", 0));
         }},
    };
    DeckgateHost deckgate;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("settings file ") + c.what);
        ScratchDirectory dir;
        CreateDirectoryW(L"DEVICE", nullptr);
        dir.write_file("DEVICE\\felica.txt", SAMPLE_FELICA_IDM_FILE);
        std::shared_ptr<void> obstacle = c.prepare();

        ASSERT_EQ(S_OK, cardgate.init());
        std::vector<std::string> lines = log_lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(std::regex_match(lines[0], SETTINGS_LINE)) << lines[0];
        deckgate.jvs_init();
        obstacle.reset();

        // Default scan key, aimeGen on, default Aime path.
        EXPECT_TRUE(scan_with_key(VK_RETURN));
        EXPECT_TRUE(dir.exists("DEVICE\\aime.txt"));
        log_lines();
        // Default test key.
        keys.press('1');
        EXPECT_EQ(0x01, deckgate.poll().buttons);
        keys.release('1');
    }
}

}  // namespace
