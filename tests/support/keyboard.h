// Presses real keys with SendInput, so the plug-ins' GetAsyncKeyState sees
// them as it would see a cabinet's keyboard encoder. Every key still held is
// released when the object ends, and stale "pressed since the last query"
// bits are drained at both ends so that tests cannot leak keys into each other.
#pragma once

#include <windows.h>

#include <set>

class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    void press(BYTE vk);
    void release(BYTE vk);
    // Down and up with no query between: the key state then holds bit 0 only.
    void tap(BYTE vk);

private:
    static void send(BYTE vk, bool up);
    static void drain_pressed_bits();
    std::set<BYTE> held_;
};
