/* Owners for Win32 handles, one family for the plug-ins and the host side
 * alike: each kind is a std::unique_ptr whose deleter makes the one call that
 * releases it, so every way out of a routine releases the handle exactly once
 * and no caller checks a failure value by hand. They need no exceptions and no
 * C++ runtime, so the DLLs use them too.
 *
 *   win32::unique_handle          CloseHandle; empty is null (events, mutexes,
 *                                 mappings, processes, threads, pipes)
 *   win32::unique_file            CloseHandle; empty is INVALID_HANDLE_VALUE
 *                                 or null (CreateFile)
 *   win32::unique_find_handle     FindClose; empty is INVALID_HANDLE_VALUE
 *   win32::unique_hmodule         FreeLibrary
 *   win32::unique_mapview_ptr<T>  UnmapViewOfFile
 *   win32::unique_hook            UnhookWindowsHookEx
 *   win32::unique_local_memory    LocalFree (memory the system allocated)
 *   win32::unique_c_file          fclose (a C FILE *)
 *   win32::unique_mutex_hold      ReleaseMutex only: holding a mutex, not
 *                                 owning its handle
 *   win32::held_mutex             a mutex's handle owned and the mutex held
 *
 * The DLLs' file-scope state (the block's mapping, the slider thread) stays
 * in raw handles: an owner at file scope needs a static destructor, which
 * the plug-ins, built without the C++ runtime, must not have, and which
 * would run under the loader lock at unload in an order nobody picks. Such
 * a handle is adopted into an owner at the moment it is released. */
#ifndef KESTROVA_HANDLE_OWNERS_H
#define KESTROVA_HANDLE_OWNERS_H

#include <stddef.h>
#include <stdio.h>
#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace win32 {

/* A HANDLE for the calls that report failure as INVALID_HANDLE_VALUE. Null is
 * taken as empty too, so an owner never passes either to CloseHandle. It is
 * the `pointer` type of the owners below, so get() converts to HANDLE. */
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

struct file_handle_closer {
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

struct hook_remover {
    void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};

struct local_freer {
    void operator()(void *memory) const { LocalFree(memory); }
};

struct c_file_closer {
    void operator()(FILE *file) const { fclose(file); }
};

struct mutex_releaser {
    void operator()(HANDLE mutex) const { ReleaseMutex(mutex); }
};

using unique_handle = std::unique_ptr<void, handle_closer>;
using unique_file = std::unique_ptr<void, file_handle_closer>;
using unique_find_handle = std::unique_ptr<void, find_closer>;
using unique_hmodule = std::unique_ptr<std::remove_pointer_t<HMODULE>, library_freer>;
template <typename T = void> using unique_mapview_ptr = std::unique_ptr<T, view_unmapper>;
using unique_hook = std::unique_ptr<std::remove_pointer_t<HHOOK>, hook_remover>;
using unique_local_memory = std::unique_ptr<void, local_freer>;
using unique_c_file = std::unique_ptr<FILE, c_file_closer>;
using unique_mutex_hold = std::unique_ptr<void, mutex_releaser>;

/* Closes an owned file now and says whether the system took it: 0, or the
 * error of the close (a write the system could not finish shows here). */
inline DWORD close_file_reporting_error(unique_file &file)
{
    HANDLE handle = file.release();
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return 0;
    return CloseHandle(handle) ? 0 : GetLastError();
}

/* A mutex this thread holds: its handle owned apart from the hold, which is
 * given back first. Empty when the mutex was not taken. */
class held_mutex {
public:
    held_mutex() = default;
    /* Takes over `mutex`, which this thread has just acquired. */
    explicit held_mutex(unique_handle mutex) : mutex_(std::move(mutex)), hold_(mutex_.get()) {}

    explicit operator bool() const { return static_cast<bool>(hold_); }

    /* Gives up both without releasing either, as a thread that ends while it
     * holds the mutex does. */
    void release()
    {
        hold_.release();
        mutex_.release();
    }

private:
    unique_handle mutex_;
    unique_mutex_hold hold_; /* after mutex_: destroyed, so released, first */
};

} /* namespace win32 */

#endif
