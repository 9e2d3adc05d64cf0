// A real key press or release, as a player's keyboard makes it: the panel's
// key benchmarks press bound keys with it.
#pragma once

#include <windows.h>

inline void send_key(BYTE vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}
