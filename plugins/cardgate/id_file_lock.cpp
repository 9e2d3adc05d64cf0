#include "id_file_lock.h"

win32::held_mutex try_lock_id_file(const id_file_target &file)
{
    win32::unique_handle mutex{CreateMutexW(nullptr, FALSE, file.lock_name)};
    if (!mutex) {
        return win32::held_mutex{};
    }
    DWORD waited = WaitForSingleObject(mutex.get(), 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return win32::held_mutex{};
    }
    return win32::held_mutex{std::move(mutex)};
}
