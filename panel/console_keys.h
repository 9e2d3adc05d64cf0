// The keys the owner presses in the panel's console, each handed as a
// character to a callback on a thread of its own. A console gives key presses
// as they come, with no Enter; a pipe (a script, a test) gives characters.
// Any other standard input (a file, nothing) gives none.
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

    // True when standard input is a console or a pipe that keys can come from.
    bool listening() const { return reader_.joinable(); }

private:
    void read_console();
    void read_pipe();

    std::function<void(char)> pressed_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};
