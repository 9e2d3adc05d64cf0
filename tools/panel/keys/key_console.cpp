/*
 * Paces key reports: show() keeps the newest text and starts the timer if none is pending, and
 * print() compares that text with the last printed one when the timer fires.
 */
#include "key_console.h"

#include "keyboard_source.h"
#include "console_output.h"

KeyConsole::KeyConsole(net::io_context &io) : timer_(io) {}

void KeyConsole::show(const wire::TouchState &keys)
{
    latest_ = keys_holding_text(keys);
    // A pending wait is not restarted, since pushing it back on each change would hold up output
    // during steady play; its handler prints whatever latest_ holds by then.
    if (waiting_) return;
    waiting_ = true;
    timer_.expires_after(GATHER);
    timer_.async_wait([this](const beast::error_code &error) {
        waiting_ = false;
        if (!error) print();
    });
}

void KeyConsole::stop()
{
    // The cancelled wait still completes, with an error, which clears waiting_ without printing.
    timer_.cancel();
}

void KeyConsole::print()
{
    if (latest_ != printed_) {
        printed_ = latest_;
        say(printed_);
    }
}

std::string keys_setup_text(const KeyLayoutChoice &choice, const KeyboardSource *source)
{
    if (!choice.layout) return "keys: " + choice.origin;
    const KeyLayout &layout = *choice.layout;
    size_t cells = 0, beams = 0;
    for (uint8_t code : layout.cells) cells += code != 0;
    for (uint8_t code : layout.beams) beams += code != 0;
    std::string text = "keys: " + choice.origin + "; " + std::to_string(cells) + " cells and " +
                       std::to_string(beams) + " beams bound, pressure " + std::to_string(layout.pressure);
    if (source != nullptr && !source->hooked()) {
        text += " (no keyboard hook, error " + std::to_string(source->hook_error()) +
                ": sampling every millisecond all the time)";
    }
    return text;
}
