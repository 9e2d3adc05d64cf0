// Holds a file open in a process of its own, as another program on the
// cabinet might: file_holder <path> <share mode> <ready event> <release event>.
// It opens the file for reading and writing with the given share mode, sets
// the ready event, and keeps the file until the release event is set (or five
// minutes have gone, so that a test that died leaves nothing behind for long).
#include <windows.h>

#include <cwchar>

#include "win32_handles.h"

int wmain(int argc, wchar_t **argv)
{
    if (argc != 5) return 1;
    DWORD share = wcstoul(argv[2], nullptr, 0);
    win32::unique_file file(
        CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return 2;

    win32::unique_handle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]));
    win32::unique_handle release(OpenEventW(SYNCHRONIZE, FALSE, argv[4]));
    if (!ready || !release) return 3;
    SetEvent(ready.get());
    WaitForSingleObject(release.get(), 5 * 60 * 1000);
    return 0;
}
