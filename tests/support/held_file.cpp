#include "held_file.h"

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "plugin_library.h"

namespace {

std::wstring event_name(const char *role)
{
    static std::atomic<int> counter{0};
    return L"kestrova-file-holder-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++) + L"-" + std::wstring(role, role + strlen(role));
}

}  // namespace

HeldFile::HeldFile(const std::wstring &path, DWORD share_mode) : holder_{}
{
    std::wstring ready_name = event_name("ready");
    std::wstring release_name = event_name("release");
    ready_ = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
    release_ = CreateEventW(nullptr, TRUE, FALSE, release_name.c_str());

    std::wstring program = path_next_to_program(L"file_holder.exe");
    std::wstring command = L"\"" + program + L"\" \"" + path + L"\" " + std::to_wstring(share_mode) + L" " +
                           ready_name + L" " + release_name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &holder_)) {
        CloseHandle(release_);
        CloseHandle(ready_);
        throw std::runtime_error("cannot start file_holder.exe, error " + std::to_string(GetLastError()));
    }
    HANDLE waits[] = {ready_, holder_.hProcess};
    if (WaitForMultipleObjects(2, waits, FALSE, 60 * 1000) != WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(holder_.hProcess, &code);
        TerminateProcess(holder_.hProcess, 1);
        release();
        throw std::runtime_error("file_holder.exe did not take the file, exit code " + std::to_string(code));
    }
}

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    SetEvent(release_);
    WaitForSingleObject(holder_.hProcess, 60 * 1000);
    CloseHandle(holder_.hThread);
    CloseHandle(holder_.hProcess);
    CloseHandle(release_);
    CloseHandle(ready_);
}
