#include "symbolic_link.h"

#include <windows.h>

#include <stdexcept>

#include "win32_handles.h"

namespace {

std::wstring wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring unix_form(const std::string &path)
{
    std::wstring unix_path = wide(path);
    for (wchar_t &c : unix_path) {
        if (c == L'\\') c = L'/';
    }
    return unix_path;
}

// Starts a host program; Wine gives no handle that tells when it ends.
void start_host_program(const wchar_t *program, std::wstring command)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        throw std::runtime_error("cannot start a host program, error " + std::to_string(GetLastError()));
    }
    win32::unique_process_information owned(started);
}

// Waits up to five seconds for attributes(link) to say present.
bool wait_until(bool present, const std::wstring &link)
{
    for (int i = 0; i < 500; i++) {
        if ((GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

SymbolicLink::SymbolicLink(const std::string &target, const std::string &link) : link_(wide(link))
{
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring absolute = std::wstring(folder) + L"\\" + link_;
    link_ = absolute;
    DeleteFileW(link_.c_str());
    start_host_program(L"Z:\\bin\\ln", L"/bin/ln -s -f -n " + unix_form(target) + L" " + unix_form(link));
    if (!wait_until(true, link_)) throw std::runtime_error("the link " + link + " did not appear");
    removal_ = L"/bin/rm -f " + unix_form(link);
    // rm runs in the working directory of this moment.
    removal_folder_ = folder;
}

SymbolicLink::~SymbolicLink()
{
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    SetCurrentDirectoryW(removal_folder_.c_str());
    try {
        start_host_program(L"Z:\\bin\\rm", removal_);
    } catch (const std::runtime_error &) {
    }
    SetCurrentDirectoryW(folder);
    // A dangling link cannot be seen from here, so only a visible one is waited for.
    wait_until(false, link_);
}
