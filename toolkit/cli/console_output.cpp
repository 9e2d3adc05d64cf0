/*
 * Writes UTF-8 text in the form its destination takes, chosen anew at each call. The line
 * functions only add the line end and a prefix, then go through write_text.
 */
#include "console_output.h"

#include <windows.h>

#include <io.h>

#include <string>

#include "text.h"

void write_text(std::FILE *stream, std::string_view text)
{
    // WriteConsoleW bypasses the C runtime's buffer, so text still waiting there must go out first
    // to keep the order.
    std::fflush(stream);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // This call succeeds only for a console handle, which makes it the test for one.
    if (GetConsoleMode(handle, &mode)) {
        std::wstring wide = wide_from_utf8(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    UINT code_page = GetConsoleOutputCP();
    if (code_page == 0 || code_page == CP_UTF8) {
        std::fwrite(text.data(), 1, text.size(), stream);
    } else {
        std::string bytes = in_code_page(code_page, wide_from_utf8(text));
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
    }
    std::fflush(stream);
}

void say(std::string_view line)
{
    write_text(stdout, std::string(line) + "\n");
}

void complain(std::string_view program, std::string_view message)
{
    write_text(stderr, std::string(program) + ": " + std::string(message) + "\n");
}
