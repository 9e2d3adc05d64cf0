// The panel's console lines about the keyboard: how it was set up, and what
// the keys hold as it changes, so a player sees at once that a key reaches
// the slider. Changes are gathered for a moment, so that fast play prints a
// few lines a second, not one per key.
#pragma once

#include <string>

#include "key_layout_choice.h"
#include "net_types.h"
#include "wire_format.h"

class KeyboardSource;

class KeyConsole {
public:
    static constexpr std::chrono::milliseconds GATHER{100};

    explicit KeyConsole(net::io_context &io);
    // What the keys hold now; printed within GATHER unless it changes back.
    void show(const wire::TouchState &keys);
    void stop();

private:
    void print();

    net::steady_timer timer_;
    std::string latest_;
    std::string printed_ = "keys: none held";
    bool waiting_ = false;
};

// "keys: the built-in layout ...; 32 cells and 6 beams, pressure 128" or why not.
std::string keys_setup_text(const KeyLayoutChoice &choice, const KeyboardSource *source);
