#include "held_file.h"

#include <atomic>
#include <stdexcept>

#include "plugin_library.h"

namespace {

std::wstring event_name(const wchar_t *role)
{
    static std::atomic<int> counter{0};
    return L"kestrova-file-holder-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) +
           L"-" + role;
}

win32::unique_handle create_event(const std::wstring &name)
{
    // Manual reset and initially unset: once set, the event stays set, even if the other side
    // starts waiting later.
    win32::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    if (!event) {
        throw std::runtime_error("cannot create the file holder's event, error " + std::to_string(GetLastError()));
    }
    return event;
}

}  // namespace

HeldFile::HeldFile(const std::wstring &path, DWORD share_mode)
{
    std::wstring ready_name = event_name(L"ready");
    std::wstring release_name = event_name(L"release");
    ready_ = create_event(ready_name);
    release_ = create_event(release_name);

    std::wstring program = path_next_to_program(L"file_holder.exe");
    // The quotes keep a path with spaces as one argument. CreateProcessW may write to the command
    // line, hence the mutable buffer from data().
    std::wstring command = L"\"" + program + L"\" \"" + path + L"\" " + std::to_wstring(share_mode) + L" " +
                           ready_name + L" " + release_name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        throw std::runtime_error("cannot start file_holder.exe, error " + std::to_string(GetLastError()));
    }
    holder_ = win32::unique_process_information(started);
    // Waiting on the process too makes a failed open show at once: the child exits with code 2,
    // the second handle is signalled, and the result is not WAIT_OBJECT_0.
    HANDLE waits[] = {ready_.get(), holder_.process.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, 60 * 1000) != WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(holder_.process.get(), &code);
        TerminateProcess(holder_.process.get(), 1);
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
    SetEvent(release_.get());
    WaitForSingleObject(holder_.process.get(), 60 * 1000);
}
