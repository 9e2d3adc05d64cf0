// A file that another process holds open with a given share mode for as long
// as this object lives (see file_holder_main.cpp).
#pragma once

#include <windows.h>

#include <string>

#include "win32_handles.h"

class HeldFile {
public:
    // Throws std::runtime_error when the holder cannot be started or cannot
    // open the file.
    HeldFile(const std::wstring &path, DWORD share_mode);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    void release();

    win32::unique_handle ready_;
    win32::unique_handle release_;
    win32::unique_process_information holder_;
};
