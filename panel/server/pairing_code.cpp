#include "pairing_code.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <stdexcept>

#include "text.h"
#include "win32_handles.h"

namespace {

constexpr std::string_view ALPHABET = PAIRING_CODE_ALPHABET;
constexpr size_t CODE_LENGTH = PAIRING_CODE_LENGTH;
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
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "something of that name is already there";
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

// True when `file` can be opened (a link: when its target is there).
bool file_exists(const std::filesystem::path &file)
{
    win32::unique_file handle(CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(handle);
}

// A name beside `file` that no one has used: the file's name, a random
// part and ".tmp".
std::filesystem::path fresh_temporary_name(const std::filesystem::path &file)
{
    std::filesystem::path temporary = file;
    temporary += L"." + wide_from_utf8(new_pairing_code().substr(0, 8)) + L".tmp";
    return temporary;
}

// Creates a temporary file beside `file` that only this user may read and
// write. CREATE_NEW never opens what is already there, a link included, and
// a name taken (a file, a folder, a planted link) is passed over for another.
std::pair<win32::unique_file, std::filesystem::path> create_temporary(const std::filesystem::path &file,
                                                                       SECURITY_ATTRIBUTES &security)
{
    constexpr int TRIES = 8;
    DWORD error = ERROR_FILE_EXISTS;
    std::filesystem::path temporary;
    for (int i = 0; i < TRIES && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS); ++i) {
        temporary = fresh_temporary_name(file);
        win32::unique_file handle(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle) return {std::move(handle), temporary};
        error = GetLastError();
    }
    throw RememberedCodeError("cannot create the temporary file " + path_text(temporary) + " to write the pairing code (" +
                              file_error_text(error) + "); start without --remember, or put the panel in a folder you may write");
}

// Writes `code` and a line end to the new file `handle`; false on failure.
bool write_code(HANDLE handle, const std::string &code)
{
    std::string text = code + "\r\n";
    DWORD written = 0;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(handle);
}

[[noreturn]] void cannot(const std::string &what, const std::filesystem::path &about, DWORD error)
{
    throw RememberedCodeError("cannot " + what + " " + path_text(about) + " (" + file_error_text(error) +
                              "); start without --remember, or put the panel in a folder you may write");
}

// Writes `code` to `file`, which must not exist yet. CREATE_NEW refuses a
// name already taken, a link included, even one whose target is missing
// (which the folder's listing hides): that is how such a link shows.
void write_new_remembered_file(const std::filesystem::path &file, const std::string &code,
                               SECURITY_ATTRIBUTES &security)
{
    win32::unique_file handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            throw RememberedCodeError(path_text(file) + " is a link to something that is not there; not replacing "
                                      "it: remove the link, or make it point to a file the panel may read");
        }
        cannot("write the pairing code to", file, error);
    }
    if (!write_code(handle.get(), code)) {
        DWORD error = GetLastError();
        handle.reset();
        DeleteFileW(file.c_str());  // created just now, by this run
        cannot("write the pairing code to", file, error);
    }
}

// Replaces `file` with one holding `code`, through a temporary file beside
// it that then takes its place in one step. Only that temporary file, which
// this run created, is ever deleted.
void replace_remembered_file(const std::filesystem::path &file, const std::string &code, SECURITY_ATTRIBUTES &security)
{
    auto [handle, temporary] = create_temporary(file, security);
    if (!write_code(handle.get(), code)) {
        DWORD error = GetLastError();
        handle.reset();
        DeleteFileW(temporary.c_str());
        cannot("write the pairing code to the temporary file", temporary, error);
    }
    handle.reset();
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        cannot("put the pairing code in", file, error);
    }
}

// Writes `code` to `file` readable and writable only by this user: a new
// file when there is none, else a replacement in one step.
void write_remembered_file(const std::filesystem::path &file, const std::string &code, bool exists)
{
    auto descriptor = owner_only_descriptor();
    if (!descriptor) {
        throw RememberedCodeError("cannot make a file that only this user can read (Windows error " +
                                  std::to_string(GetLastError()) + "); not remembering the pairing code in " +
                                  path_text(file));
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    if (exists) {
        replace_remembered_file(file, code, security);
    } else {
        write_new_remembered_file(file, code, security);
    }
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

RememberedCode remembered_pairing_code(const std::filesystem::path &file, bool draw_new)
{
    if (!draw_new) {
        std::optional<std::string> text = read_remembered_file(file);
        if (text) {
            std::optional<std::string_view> code = code_in_remembered_text(*text);
            if (!code) {
                throw RememberedCodeError(path_text(file) + " holds no pairing code; not replacing it: move it "
                                          "away, or start with --new-code to replace it with a new code");
            }
            return {std::string(*code), false};
        }
    }
    RememberedCode drawn{new_pairing_code(), true};
    write_remembered_file(file, drawn.code, draw_new && file_exists(file));
    return drawn;
}
