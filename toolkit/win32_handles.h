// Owners for Win32 handles: each kind is a std::unique_ptr whose deleter makes
// the one call that releases it, so a handle is released exactly once on
// every path, error paths and exceptions included.
//
//   win32::unique_handle         CloseHandle; empty is null (events, mappings,
//                                processes, threads, pipes)
//   win32::unique_file           CloseHandle; empty is INVALID_HANDLE_VALUE or
//                                null (CreateFile)
//   win32::unique_find_handle    FindClose; empty is INVALID_HANDLE_VALUE
//   win32::unique_hmodule        FreeLibrary
//   win32::unique_mapview_ptr<T> UnmapViewOfFile
//   win32::unique_process_information  the process and thread of CreateProcess
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <type_traits>

namespace win32 {

// A HANDLE for APIs that report failure as INVALID_HANDLE_VALUE. Null is
// taken as empty too, so an owner can never pass either to CloseHandle. It is
// the `pointer` type of the owners below, so get() converts to HANDLE.
class invalid_value_handle {
public:
    invalid_value_handle() = default;
    invalid_value_handle(std::nullptr_t) {}
    invalid_value_handle(HANDLE handle) : handle_(handle == nullptr ? INVALID_HANDLE_VALUE : handle) {}

    operator HANDLE() const { return handle_; }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

    friend bool operator==(invalid_value_handle a, invalid_value_handle b) { return a.handle_ == b.handle_; }
    friend bool operator==(invalid_value_handle a, std::nullptr_t) { return !a; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

struct handle_closer {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

struct file_closer {
    using pointer = invalid_value_handle;
    void operator()(invalid_value_handle handle) const { CloseHandle(handle); }
};

struct find_closer {
    using pointer = invalid_value_handle;
    void operator()(invalid_value_handle handle) const { FindClose(handle); }
};

struct library_freer {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};

struct view_unmapper {
    void operator()(const void *view) const { UnmapViewOfFile(view); }
};

using unique_handle = std::unique_ptr<void, handle_closer>;
using unique_file = std::unique_ptr<void, file_closer>;
using unique_find_handle = std::unique_ptr<void, find_closer>;
using unique_hmodule = std::unique_ptr<std::remove_pointer_t<HMODULE>, library_freer>;
template <typename T = void>
using unique_mapview_ptr = std::unique_ptr<T, view_unmapper>;

// What CreateProcess gives back, with both handles owned.
struct unique_process_information {
    unique_handle process;
    unique_handle thread;
    DWORD process_id = 0;
    DWORD thread_id = 0;

    unique_process_information() = default;
    explicit unique_process_information(const PROCESS_INFORMATION &info)
        : process(info.hProcess), thread(info.hThread), process_id(info.dwProcessId), thread_id(info.dwThreadId)
    {
    }
};

// A view of a mapping as a T, owned: MapViewOfFile's result, null on failure.
template <typename T>
unique_mapview_ptr<T> map_view(HANDLE mapping, DWORD access, SIZE_T bytes)
{
    return unique_mapview_ptr<T>(static_cast<T *>(MapViewOfFile(mapping, access, 0, 0, bytes)));
}

}  // namespace win32
