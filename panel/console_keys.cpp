#include "console_keys.h"

#include <windows.h>

#include <chrono>

namespace {

// How often the reader looks whether it should stop.
constexpr DWORD POLL_MS = 100;

}  // namespace

ConsoleKeys::ConsoleKeys(std::function<void(char)> pressed) : pressed_(std::move(pressed))
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        reader_ = std::thread([this] { read_console(); });
    } else if (GetFileType(input) == FILE_TYPE_PIPE) {
        reader_ = std::thread([this] { read_pipe(); });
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

void ConsoleKeys::read_pipe()
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (!stopping_) {
        DWORD waiting = 0;
        // Peeked first, so that a blocking read never keeps the panel from stopping.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) return;  // the writer went away
        if (waiting == 0) {
            Sleep(POLL_MS);
            continue;
        }
        char text[64];
        DWORD got = 0;
        DWORD wanted = waiting < sizeof text ? waiting : static_cast<DWORD>(sizeof text);
        if (!ReadFile(input, text, wanted, &got, nullptr)) return;
        for (DWORD i = 0; i < got; ++i) pressed_(text[i]);
    }
}
