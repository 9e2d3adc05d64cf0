/*
 * Sends key events one at a time through SendInput and records which keys are down, so that the
 * destructor can let go of them before it drains the key states.
 */
#include "keyboard.h"

Keyboard::Keyboard()
{
    drain_pressed_bits();
}

Keyboard::~Keyboard()
{
    // Walks a copy, because release() erases from held_.
    for (BYTE vk : std::set<BYTE>(held_)) {
        release(vk);
    }
    drain_pressed_bits();
}

void Keyboard::press(BYTE vk)
{
    send(vk, false);
    held_.insert(vk);
}

void Keyboard::release(BYTE vk)
{
    send(vk, true);
    held_.erase(vk);
}

void Keyboard::tap(BYTE vk)
{
    send(vk, false);
    send(vk, true);
}

void Keyboard::send(BYTE vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

void Keyboard::drain_pressed_bits()
{
    // Reading a key's state clears its pressed-since-last-query bit, so the results are not
    // needed.
    for (int vk = 1; vk < 256; vk++) {
        GetAsyncKeyState(vk);
    }
}
