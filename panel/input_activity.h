// Which inputs hold something right now, keys or browsers. The console
// shows both, gathered for a moment so that fast play prints a few lines a
// second rather than one per key.
//
// The pages get only what the browsers hold: PanelMessage::inputs is one
// byte of the wire format's INPUTS_ flags, the keyboard is on and a browser
// holds something. INPUTS_KEYS_HOLD stays in the format for older pages but
// is never set, and a key's press or release sends no frame: the keyboard is
// read system-wide, and a page that learnt when keys go down and up would
// learn the rhythm of what the PC's user types elsewhere, passwords too.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "input_board.h"
#include "key_layout_choice.h"
#include "net_types.h"
#include "panel_server.h"

class KeyboardSource;

// The page's frame: nothing in it depends on what the keys hold.
std::array<uint8_t, wire::INPUTS_SIZE> encode_inputs(bool keyboard_on, const ControlLevels &browsers);
// "input: keys (cells 0 31) + browser (cell 5, beam 2)", or "input: none".
std::string inputs_text(const ControlLevels &keys, const ControlLevels &browsers);

class InputActivity {
public:
    static constexpr std::chrono::milliseconds GATHER{100};

    // `keys`: the keyboard's source on the board, 0 when the keyboard is off.
    InputActivity(net::io_context &io, InputBoard &board, PanelServer &server, SourceId keys);
    // Stops listening to the board; before the board or the server goes.
    void stop();

private:
    void changed();
    void print();

    InputBoard &board_;
    PanelServer &server_;
    SourceId keys_;
    net::steady_timer timer_;
    bool waiting_ = false;
    std::string printed_ = "input: none";
};

// "keys: the built-in layout ...; 32 cells and 6 beams bound, pressure 128" or why not.
std::string keys_setup_text(const KeyLayoutChoice &choice, const KeyboardSource *source);
