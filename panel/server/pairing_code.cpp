#include "pairing_code.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>

#include "performance_clock.h"
#include "remembered_file.h"

namespace {

constexpr std::string_view ALPHABET = PAIRING_CODE_ALPHABET;
constexpr size_t CODE_LENGTH = PAIRING_CODE_LENGTH;
static_assert(ALPHABET.size() == 32, "5 bits per character");

constexpr auto RACE_WAIT = std::chrono::seconds(1);

// The code another panel wrote into `file` while this one meant to: taken,
// so that both panels hold the one code the file keeps.
RememberedCode adopt(const std::filesystem::path &file)
{
    std::optional<std::string> text = read_code_file(file, false);
    if (!text) {
        throw RememberedCodeError(shown_path(file) +
                                  " is a link to something that is not there; not replacing "
                                  "it: remove the link, or make it point to a file the panel may read");
    }
    std::optional<std::string_view> code = code_in_remembered_text(*text);
    if (!code) {
        throw RememberedCodeError(shown_path(file) + " holds no pairing code; not replacing it: move it "
                                                     "away, or start with --new-code to replace it with a new code");
    }
    return {std::string(*code), false, true};
}

// A name this run published just now, a file of its own: removed on every
// way out unless kept.
struct OwnName {
    const std::filesystem::path &name;
    bool kept = false;
    ~OwnName()
    {
        if (!kept) DeleteFileW(name.c_str());
    }
};

// Replaces the code that `file` held when looked at (`seen`) with `code`.
// Every panel that replaces the file first publishes its code under one
// name beside it, which only one can have at a time: the winner then
// checks that the file still holds what it saw, and moves its code over
// it; a panel that finds that name taken, or the file changed, takes the
// code the other one wrote.
RememberedCode replace_code(const std::filesystem::path &file, const std::string &seen, const std::string &code)
{
    StagedCode staged(file, code);
    std::filesystem::path marker = file;
    marker += L".new";
    if (!staged.publish_as(marker)) {
        auto give_up = BoardClock::now() + RACE_WAIT;
        while (something_at(marker) && BoardClock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (something_at(marker)) {
            throw RememberedCodeError(shown_path(marker) +
                                      " stands beside the remembered code: another panel is "
                                      "drawing a new code, or stopped while it did; if no other panel runs, "
                                      "remove it and start again");
        }
        return adopt(file);
    }
    OwnName published{marker};
    if (read_code_file(file, true) != seen) return adopt(file);
    published.kept = true;
    move_over(marker, file);
    return {code, true};
}

}  // namespace

std::string new_pairing_code()
{
    std::array<uint8_t, CODE_LENGTH> random{};
    NTSTATUS status =
        BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        throw std::runtime_error("the system's random source failed (BCryptGenRandom status " +
                                 std::to_string(static_cast<unsigned long>(status)) + ")");
    }
    std::string code;
    for (uint8_t byte : random) {
        code += ALPHABET[byte % ALPHABET.size()];  // 256 is a multiple of 32: no bias
    }
    return code;
}

CodeFileLook look_at_code_file(const std::filesystem::path &file, bool draw_new)
{
    return {read_code_file(file, draw_new)};
}

RememberedCode remember_code(const std::filesystem::path &file, bool draw_new, const CodeFileLook &seen)
{
    if (seen.text && !draw_new) {
        std::optional<std::string_view> code = code_in_remembered_text(*seen.text);
        if (!code) {
            throw RememberedCodeError(shown_path(file) +
                                      " holds no pairing code; not replacing it: move it "
                                      "away, or start with --new-code to replace it with a new code");
        }
        return {std::string(*code), false};
    }
    std::string code = new_pairing_code();
    if (seen.text) return replace_code(file, *seen.text, code);
    // Nothing was there: the first panel to publish a code wins.
    StagedCode staged(file, code);
    if (staged.publish_as(file)) return {code, true};
    return adopt(file);
}

RememberedCode remembered_pairing_code(const std::filesystem::path &file, bool draw_new)
{
    return remember_code(file, draw_new, look_at_code_file(file, draw_new));
}
