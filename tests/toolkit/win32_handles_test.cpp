// The handle owners release what they own exactly when they end, and take
// the failure values of the API calls as empty.
#include <gtest/gtest.h>

#include <thread>

#include "plugin_library.h"
#include "win32_handles.h"

namespace {

// Asking for a handle's flags fails once the handle is closed, which makes it a harmless probe.
// Windows may give the same value to a later object, so ask right after the close, before anything
// else is opened.
bool handle_is_open(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != 0;
}

TEST(Win32Handles, UniqueHandleClosesWhenItEnds)
{
    // Kept outside the inner scope, so that the bare value can still be probed after its owner has
    // ended.
    HANDLE raw = nullptr;
    {
        win32::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event) << "GetLastError=" << GetLastError();
        raw = event.get();
        EXPECT_TRUE(handle_is_open(raw));
    }
    EXPECT_FALSE(handle_is_open(raw));
}

TEST(Win32Handles, ReleasedHandleStaysOpen)
{
    win32::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // From here the test itself has to close the handle; the emptied owner no longer will.
    HANDLE raw = event.release();
    EXPECT_FALSE(event);
    EXPECT_TRUE(handle_is_open(raw));
    // A temporary takes the handle back and closes it at the end of this statement. The braces
    // matter: with parentheses the line would declare a variable named raw instead.
    win32::unique_handle{raw};
    EXPECT_FALSE(handle_is_open(raw));
}

TEST(Win32Handles, UniqueFileTakesInvalidHandleValueAndNullAsEmpty)
{
    win32::unique_file missing(
        CreateFileW(L"Z:\\no such folder\\no such file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(INVALID_HANDLE_VALUE, static_cast<HANDLE>(missing.get()));
    EXPECT_FALSE(win32::unique_file(nullptr));
    EXPECT_FALSE(win32::unique_file());

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"kestrova-handles-" + std::to_wstring(GetCurrentProcessId());
    HANDLE raw = nullptr;
    {
        win32::unique_file file(
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        ASSERT_TRUE(file) << "GetLastError=" << GetLastError();
        raw = file.get();
    }
    EXPECT_FALSE(handle_is_open(raw));
    // Deleted on close: the handle really was closed, not only forgotten.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
}

TEST(Win32Handles, UniqueFindHandleTakesInvalidHandleValueAsEmpty)
{
    WIN32_FIND_DATAW found;
    // FindFirstFileW also fails with INVALID_HANDLE_VALUE. The second search must succeed, because
    // the running test program itself matches the pattern.
    win32::unique_find_handle none(FindFirstFileW(L"Z:\\no such folder\\*", &found));
    EXPECT_FALSE(none);
    win32::unique_find_handle some(FindFirstFileW(path_next_to_program(L"*.exe").c_str(), &found));
    EXPECT_TRUE(some) << "GetLastError=" << GetLastError();
}

TEST(Win32Handles, UniqueHmoduleFreesTheLibrary)
{
    {
        win32::unique_hmodule library(LoadLibraryW(path_next_to_program(L"deckgate.dll").c_str()));
        ASSERT_TRUE(library) << "GetLastError=" << GetLastError();
        // GetModuleHandleW adds no reference of its own, so asking does not keep the library
        // loaded. The null after the scope holds only as long as nothing else in this process has
        // loaded the same DLL.
        EXPECT_EQ(library.get(), GetModuleHandleW(L"deckgate.dll"));
    }
    EXPECT_EQ(nullptr, GetModuleHandleW(L"deckgate.dll"));
}

TEST(Win32Handles, UniqueMapviewPtrUnmapsTheView)
{
    // Backed by the paging file, so no file is needed. The mapping stays open to the end of the
    // test, so only the view's owner can be what frees the address.
    win32::unique_handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    ASSERT_TRUE(mapping) << "GetLastError=" << GetLastError();
    const void *address = nullptr;
    {
        win32::unique_mapview_ptr<char> view = win32::map_view<char>(mapping.get(), FILE_MAP_WRITE, 4096);
        ASSERT_TRUE(view) << "GetLastError=" << GetLastError();
        view.get()[0] = 'k';
        address = view.get();
    }
    // VirtualQuery returns the number of bytes it filled in, 0 on failure. MEM_FREE means that
    // nothing is mapped at the address any more.
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(0u, VirtualQuery(address, &info, sizeof info));
    EXPECT_EQ(static_cast<DWORD>(MEM_FREE), info.State);
}

TEST(Win32Handles, FailedMapViewIsEmpty)
{
    // A null mapping handle makes the call fail; the result must then be an empty owner that has
    // nothing to unmap.
    win32::unique_mapview_ptr<char> view = win32::map_view<char>(nullptr, FILE_MAP_READ, 4096);
    EXPECT_FALSE(view);
}

TEST(Win32Handles, ProcessInformationOwnsBothHandles)
{
    wchar_t command[] = L"cmd.exe /c exit 7";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info))
        << "GetLastError=" << GetLastError();
    HANDLE process = info.hProcess, thread = info.hThread;
    {
        win32::unique_process_information child(info);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(child.process.get(), 30000));
        DWORD code = 0;
        GetExitCodeProcess(child.process.get(), &code);
        EXPECT_EQ(7u, code);
    }
    EXPECT_FALSE(handle_is_open(process));
    EXPECT_FALSE(handle_is_open(thread));
}

// The hold is given back before the handle closes: another thread then takes
// the mutex as released, not as abandoned by a holder that vanished.
TEST(Win32Handles, HeldMutexReleasesBeforeItCloses)
{
    win32::unique_handle other(CreateMutexW(nullptr, FALSE, nullptr));
    ASSERT_TRUE(other) << "GetLastError=" << GetLastError();
    HANDLE raw = nullptr;
    std::thread holder([&] {
        // A second handle to the same mutex: held_mutex closes this one, while other stays open to
        // look at the mutex afterwards.
        HANDLE own = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), other.get(), GetCurrentProcess(), &own, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        // A mutex belongs to the thread that waited for it, so the wait and the release both have
        // to happen on this thread. It was created without an owner, so no waiting time is needed.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(own, 0));
        win32::held_mutex held{win32::unique_handle(own)};
        EXPECT_TRUE(held);
        raw = own;
    });
    // Once the thread has ended, a mutex it still held would count as abandoned, and the wait
    // below would return WAIT_ABANDONED instead of WAIT_OBJECT_0.
    holder.join();
    EXPECT_FALSE(handle_is_open(raw));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other.get(), 0));
    // The wait above made this thread the holder, so it gives the mutex back before the handle
    // closes.
    ReleaseMutex(other.get());
    EXPECT_FALSE(win32::held_mutex{});
}

// Closed by its owner: the file can be removed afterwards.
TEST(Win32Handles, UniqueCFileClosesTheFile)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"kestrova-c-file-" + std::to_wstring(GetCurrentProcessId());
    {
        // The C runtime opens the file without sharing deletion, so DeleteFileW fails while it is
        // open. That turns the delete after the scope into proof that the file was closed.
        win32::unique_c_file file(_wfopen(path.c_str(), L"w"));
        ASSERT_TRUE(file);
        EXPECT_FALSE(DeleteFileW(path.c_str())) << "open, so not removable yet";
    }
    EXPECT_TRUE(DeleteFileW(path.c_str())) << "GetLastError=" << GetLastError();
}

}  // namespace
