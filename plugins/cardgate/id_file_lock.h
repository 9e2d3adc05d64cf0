/* A lock per ID file across processes: two hosts in one game folder scan the
 * same files, and the one that finds no ID must not generate while the other
 * is storing one. */
#ifndef CARDGATE_ID_FILE_LOCK_H
#define CARDGATE_ID_FILE_LOCK_H

#include <windows.h>

#include <memory>

/* How long a scan waits for another process's read, backup and store. */
inline constexpr DWORD ID_FILE_LOCK_WAIT_MS = 2000;

struct id_file_lock_releaser {
    void operator()(HANDLE mutex) const
    {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
};
using id_file_lock = std::unique_ptr<void, id_file_lock_releaser>;

/* Takes the lock of the ID file at path, a named mutex named after the file's
 * full path, waiting at most ID_FILE_LOCK_WAIT_MS; empty when another process
 * held it all that time. A holder that died leaves the lock free at once. */
id_file_lock lock_id_file(const wchar_t *path);

#endif
