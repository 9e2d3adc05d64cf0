// Presses real keys for the panel's browser tests, which run in Node and
// cannot call SendInput: each line on standard input, "down CODE" or
// "up CODE" with CODE a virtual-key code, is one key event, answered "ok".
// Every key still held is let go when the input ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "keyboard.h"

int main()
{
    Keyboard keyboard;
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        char action[8] = {};
        int code = 0;
        if (std::sscanf(line, "%7s %i", action, &code) != 2 || code < 1 || code > 254) {
            std::printf("bad line: %s", line);
        } else if (std::strcmp(action, "down") == 0) {
            keyboard.press(static_cast<BYTE>(code));
            std::printf("ok\n");
        } else if (std::strcmp(action, "up") == 0) {
            keyboard.release(static_cast<BYTE>(code));
            std::printf("ok\n");
        } else {
            std::printf("bad line: %s", line);
        }
        std::fflush(stdout);
    }
    return 0;
}
