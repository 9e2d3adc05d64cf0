#include "console_keys.h"

#include <windows.h>

namespace {

// How often the reader looks whether it should stop.
constexpr DWORD POLL_MS = 100;

}  // namespace

ConsoleKeys::ConsoleKeys(std::function<void(char)> pressed) : pressed_(std::move(pressed))
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
        reader_ = std::thread([this] { read_console(); });
    }
}

ConsoleKeys::~ConsoleKeys()
{
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
}

void ConsoleKeys::read_console()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (!stopping_) {
        // Waited on first, so that a blocking read never keeps the panel from stopping.
        if (WaitForSingleObject(input, POLL_MS) != WAIT_OBJECT_0) continue;
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(input, &record, 1, &got)) return;
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
            if (c > 0 && c < 128) pressed_(static_cast<char>(c));
        }
    }
}
