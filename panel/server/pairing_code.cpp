#include "pairing_code.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "text.h"
#include "win32_handles.h"

namespace {

constexpr std::string_view ALPHABET = "abcdefghijkmnpqrstuvwxyz23456789";
constexpr size_t CODE_LENGTH = 16;
static_assert(ALPHABET.size() == 32, "5 bits per character");

// A remembered file holds the code and a line end; anything longer is not ours.
constexpr DWORD REMEMBERED_FILE_LIMIT = 64;

std::string path_text(const std::filesystem::path &path)
{
    return utf8_from_wide(path.wstring());
}

std::string file_error_text(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "another program has it open";
    case ERROR_LOCK_VIOLATION: return "another program has locked it";
    case ERROR_DISK_FULL: return "the disk is full";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    default: return "Windows error " + std::to_string(error);
    }
}

// "Only the current user, and nothing inherited from the folder": a
// protected DACL with one entry granting the user full access.
win32::unique_local_memory owner_only_descriptor()
{
    win32::unique_handle token;
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return nullptr;
    token.reset(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return nullptr;
    wchar_t *sid_text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid_text)) return nullptr;
    win32::unique_local_memory sid_owner(sid_text);
    std::wstring sddl = L"D:P(A;;FRFWSD;;;" + std::wstring(sid_text) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return nullptr;
    }
    return win32::unique_local_memory(descriptor);
}

// The remembered file's text; nullopt when there is no such file.
std::optional<std::string> read_remembered_file(const std::filesystem::path &file)
{
    win32::unique_file handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        throw RememberedCodeError("cannot read the remembered pairing code in " + path_text(file) + " (" +
                                  file_error_text(error) + "); not replacing a file it cannot read: let it be read, "
                                  "move it away, or start with --new-code to replace it with a new code");
    }
    std::string text(REMEMBERED_FILE_LIMIT + 1, '\0');
    DWORD got = 0;
    if (!ReadFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
        throw RememberedCodeError("cannot read the remembered pairing code in " + path_text(file) + " (" +
                                  file_error_text(GetLastError()) + "); not replacing a file it cannot read: "
                                  "start with --new-code to replace it with a new code");
    }
    text.resize(got);
    return text;
}

// Writes `code` to `file` through a temporary file beside it, which then
// takes the file's place in one step.
void write_remembered_file(const std::filesystem::path &file, const std::string &code, bool replace)
{
    std::filesystem::path temporary = file;
    temporary += L".tmp";
    auto descriptor = owner_only_descriptor();
    if (!descriptor) {
        throw RememberedCodeError("cannot make a file that only this user can read (Windows error " +
                                  std::to_string(GetLastError()) + "); not remembering the pairing code");
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    auto fail = [&](const std::string &what, DWORD error) {
        DeleteFileW(temporary.c_str());
        throw RememberedCodeError("cannot " + what + " " + path_text(file) + " (" + file_error_text(error) +
                                  "); start without --remember, or put the panel in a folder you may write");
    };
    {
        // A temporary file left by a run that died: ours, and an existing
        // file would keep its own permissions.
        DeleteFileW(temporary.c_str());
        win32::unique_file handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) fail("write the pairing code to", GetLastError());
        std::string text = code + "\r\n";
        DWORD written = 0;
        if (!WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written != text.size() || !FlushFileBuffers(handle.get())) {
            DWORD error = GetLastError();
            handle.reset();
            fail("write the pairing code to", error);
        }
    }
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary.c_str(), file.c_str(), flags)) fail("put the pairing code in", GetLastError());
}

}  // namespace

std::string new_pairing_code()
{
    std::array<uint8_t, CODE_LENGTH> random{};
    NTSTATUS status = BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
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

bool is_pairing_code(std::string_view text)
{
    return text.size() == CODE_LENGTH && text.find_first_not_of(ALPHABET) == std::string_view::npos;
}

RememberedCode remembered_pairing_code(const std::filesystem::path &file, bool draw_new)
{
    if (!draw_new) {
        std::optional<std::string> text = read_remembered_file(file);
        if (text) {
            std::string_view code = *text;
            while (!code.empty() && (code.back() == '\n' || code.back() == '\r' || code.back() == ' ')) {
                code.remove_suffix(1);
            }
            if (!is_pairing_code(code)) {
                throw RememberedCodeError(path_text(file) + " holds no pairing code; not replacing it: move it "
                                          "away, or start with --new-code to replace it with a new code");
            }
            return {std::string(code), false};
        }
    }
    RememberedCode drawn{new_pairing_code(), true};
    write_remembered_file(file, drawn.code, draw_new);
    return drawn;
}

bool codes_match(std::string_view expected, std::string_view given)
{
    size_t difference = expected.size() ^ given.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        // Past the end of `given` compare with a NUL, which no code holds.
        unsigned char theirs = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
    }
    return difference == 0;
}
