#include "remembered_file.h"

#include <sddl.h>

#include "pairing_code.h"
#include "text.h"

namespace {

// A remembered file holds the code and a line end; anything longer is not ours.
constexpr DWORD REMEMBERED_FILE_LIMIT = 64;

std::string file_error_text(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_SHARING_VIOLATION:
        return "another program has it open";
    case ERROR_LOCK_VIOLATION:
        return "another program has locked it";
    case ERROR_DISK_FULL:
        return "the disk is full";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "something of that name is already there";
    default:
        return "Windows error " + std::to_string(error);
    }
}

[[noreturn]] void cannot(const std::string &what, const std::filesystem::path &about, DWORD error)
{
    throw RememberedCodeError("cannot " + what + " " + shown_path(about) + " (" + file_error_text(error) +
                              "); start without --remember, or put the panel in a folder you may write");
}

bool name_taken(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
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
std::pair<win32::unique_file, std::filesystem::path> create_temporary(const std::filesystem::path &file)
{
    auto descriptor = owner_only_descriptor();
    if (!descriptor) {
        throw RememberedCodeError("cannot make a file that only this user can read (Windows error " +
                                  std::to_string(GetLastError()) + "); not remembering the pairing code in " +
                                  shown_path(file));
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.get(), FALSE};
    constexpr int TRIES = 8;
    DWORD error = ERROR_FILE_EXISTS;
    std::filesystem::path temporary;
    for (int i = 0; i < TRIES && name_taken(error); ++i) {
        temporary = fresh_temporary_name(file);
        win32::unique_file handle(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (handle) return {std::move(handle), temporary};
        error = GetLastError();
    }
    throw RememberedCodeError("cannot create the temporary file " + shown_path(temporary) +
                              " to write the pairing code (" + file_error_text(error) +
                              "); start without --remember, or put the panel in a folder you may write");
}

// Writes `code` and a line end to the new file `handle`; false on failure.
bool write_code(HANDLE handle, const std::string &code)
{
    std::string text = code + "\r\n";
    DWORD written = 0;
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size() && FlushFileBuffers(handle);
}

}  // namespace

std::string shown_path(const std::filesystem::path &path)
{
    return utf8_from_wide(path.wstring());
}

std::optional<std::string> read_code_file(const std::filesystem::path &file, bool replacing)
{
    // Shared for deleting too, so that a panel replacing the file meanwhile
    // is not refused: this reader then has the old code whole.
    win32::unique_file handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD error = handle ? 0 : GetLastError();
    std::string text(REMEMBERED_FILE_LIMIT + 1, '\0');
    DWORD got = 0;
    if (handle && !ReadFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) {
        error = GetLastError();
    }
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    if (error != 0 && replacing) cannot("put the pairing code in", file, error);
    if (error != 0) {
        throw RememberedCodeError("cannot read the remembered pairing code in " + shown_path(file) + " (" +
                                  file_error_text(error) +
                                  "); not replacing a file it cannot read: let it be read, "
                                  "move it away, or start with --new-code to replace it with a new code");
    }
    text.resize(got);
    return text;
}

bool something_at(const std::filesystem::path &name)
{
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

StagedCode::StagedCode(const std::filesystem::path &file, const std::string &code)
{
    auto [handle, temporary] = create_temporary(file);
    temporary_ = std::move(temporary);
    if (!write_code(handle.get(), code)) {
        DWORD error = GetLastError();
        handle.reset();
        DeleteFileW(temporary_.c_str());
        cannot("write the pairing code to the temporary file", temporary_, error);
    }
}

StagedCode::~StagedCode()
{
    if (!moved_) DeleteFileW(temporary_.c_str());  // created by this run, and never a link
}

bool StagedCode::publish_as(const std::filesystem::path &name)
{
    // A second name for the staged file: the system refuses it when
    // anything stands at the name, a link to nothing included, where a move
    // under Wine would replace such a link.
    if (CreateHardLinkW(name.c_str(), temporary_.c_str(), nullptr)) return true;
    DWORD error = GetLastError();
    if (name_taken(error)) return false;
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
        // A file system without hard links (FAT): a move without replacing,
        // which Windows refuses over anything that stands at the name.
        if (MoveFileExW(temporary_.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
            moved_ = true;
            return true;
        }
        error = GetLastError();
        if (name_taken(error)) return false;
    }
    cannot("put the pairing code in", name, error);
}

void move_over(const std::filesystem::path &from, const std::filesystem::path &file)
{
    if (!MoveFileExW(from.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        DeleteFileW(from.c_str());
        cannot("put the pairing code in", file, error);
    }
}
