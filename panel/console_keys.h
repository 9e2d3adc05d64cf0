// The keys the owner presses in the panel's console window, each handed as
// a character to a callback on a thread of its own, as they come, with no
// Enter. (Piped input, from a script or a test, comes through the stop
// signal, which reads that pipe.)
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class ConsoleKeys {
public:
    // `pressed` runs on the reading thread: it should only hand work on.
    explicit ConsoleKeys(std::function<void(char)> pressed);
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys &) = delete;
    ConsoleKeys &operator=(const ConsoleKeys &) = delete;

    // True when standard input is a console that keys come from.
    bool listening() const { return reader_.joinable(); }

private:
    void read_console();

    std::function<void(char)> pressed_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};
