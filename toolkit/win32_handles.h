// Owners for Win32 handles: the family of plugins/common/handle_owners.h
// (unique_handle, unique_file, unique_find_handle, unique_hmodule,
// unique_mapview_ptr<T>, unique_hook, unique_local_memory, unique_c_file,
// unique_mutex_hold, held_mutex), and for the host side
//
//   win32::unique_process_information  the process and thread of CreateProcess
//   win32::map_view<T>                 a view of a mapping, owned
#pragma once

#include <windows.h>

#include "handle_owners.h"

namespace win32 {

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
template <typename T> unique_mapview_ptr<T> map_view(HANDLE mapping, DWORD access, SIZE_T bytes)
{
    return unique_mapview_ptr<T>(static_cast<T *>(MapViewOfFile(mapping, access, 0, 0, bytes)));
}

}  // namespace win32
