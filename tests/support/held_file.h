// A file that another process holds open with a given share mode for as long
// as this object lives (see file_holder_main.cpp).
#pragma once

#include <windows.h>

#include <string>

class HeldFile {
public:
    HeldFile(const std::wstring &path, DWORD share_mode);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

private:
    void release();

    HANDLE ready_;
    HANDLE release_;
    PROCESS_INFORMATION holder_;
};
