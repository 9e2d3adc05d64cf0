/*
 * Follows the board's changes and reports them two ways: each change goes to the pages at once,
 * while the console line waits for a timer. The board calls changed, which updates the server's
 * frame and starts the timer unless it is already running; when it fires, print reads the levels
 * afresh and writes a line only if the text differs from the last one.
 */
#include "input_activity.h"

#include "console_output.h"
#include "keyboard_source.h"

namespace {

// A default-made ControlLevels serves as the picture of nothing held for cells and beams.
bool holds_anything(const ControlLevels &levels)
{
    return levels.card.present || levels.test || levels.service || levels.cells != ControlLevels{}.cells ||
           levels.beams != ControlLevels{}.beams;
}

// "cells 0 31, beam 2, test, card"
std::string holding_text(const ControlLevels &levels)
{
    std::string cells, beams;
    size_t cell_count = 0, beam_count = 0;
    for (size_t i = 0; i < CELL_COUNT; ++i) {
        if (levels.cells[i] != 0) {
            cells += " " + std::to_string(i);
            ++cell_count;
        }
    }
    for (size_t k = 0; k < BEAM_COUNT; ++k) {
        if (levels.beams[k]) {
            beams += " " + std::to_string(k);
            ++beam_count;
        }
    }
    std::string text;
    // Puts the comma before every part but the first, so callers need not know which parts came
    // earlier.
    auto add = [&](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    if (cell_count) add((cell_count == 1 ? "cell" : "cells") + cells);
    if (beam_count) add((beam_count == 1 ? "beam" : "beams") + beams);
    if (levels.test) add("test");
    if (levels.service) add("service");
    if (levels.card.present) add("card");
    return text;
}

}  // namespace

std::array<uint8_t, wire::INPUTS_SIZE> encode_inputs(bool keyboard_on, const ControlLevels &browsers)
{
    std::array<uint8_t, wire::INPUTS_SIZE> frame{static_cast<uint8_t>(wire::PanelMessage::inputs)};
    frame[1] =
        (keyboard_on ? wire::INPUTS_KEYBOARD_ON : 0) | (holds_anything(browsers) ? wire::INPUTS_BROWSER_HOLDS : 0);
    return frame;
}

std::string inputs_text(const ControlLevels &keys, const ControlLevels &browsers)
{
    std::string text;
    if (holds_anything(keys)) text = "keys (" + holding_text(keys) + ")";
    if (holds_anything(browsers))
        text += (text.empty() ? "" : " + ") + std::string("browser (") + holding_text(browsers) + ")";
    return "input: " + (text.empty() ? std::string("none") : text);
}

InputActivity::InputActivity(net::io_context &io, InputBoard &board, PanelServer &server, SourceId keys)
    : board_(board), server_(server), keys_(keys), timer_(io)
{
    board_.on_change([this] { changed(); });
    // Gives the server a first frame before any change has come.
    server_.show_inputs(encode_inputs(keys_ != 0, ControlLevels{}));
}

void InputActivity::stop()
{
    board_.on_change(nullptr);
    // A cancelled wait still calls its handler, with an error, and that handler writes waiting_;
    // this object must live until it has run.
    timer_.cancel();
}

void InputActivity::changed()
{
    // The same frame as before when only keys changed: the room sends nothing then.
    server_.show_inputs(encode_inputs(keys_ != 0, board_.combined_except(keys_)));
    // Later changes join the running wait without restarting it, so steady play cannot put the
    // line off. A tap pressed and released within the 100 ms leaves the text as it was and prints
    // nothing.
    if (waiting_) return;
    waiting_ = true;
    timer_.expires_after(GATHER);
    timer_.async_wait([this](const beast::error_code &error) {
        waiting_ = false;
        if (!error) print();
    });
}

void InputActivity::print()
{
    std::string text = inputs_text(board_.levels_of(keys_), board_.combined_except(keys_));
    if (text != printed_) {
        printed_ = text;
        say(printed_);
    }
}

std::string keys_setup_text(const KeyLayoutChoice &choice, const KeyboardSource *source)
{
    // Without a layout, the origin text alone has to tell why.
    if (!choice.layout) return "keys: " + choice.origin;
    const KeyLayout &layout = *choice.layout;
    // Code 0 marks an unbound control, so each comparison adds 0 or 1.
    size_t cells = 0, beams = 0;
    for (uint8_t code : layout.cells)
        cells += code != 0;
    for (uint8_t code : layout.beams)
        beams += code != 0;
    std::string text = "keys: " + choice.origin + "; " + std::to_string(cells) + " cells and " + std::to_string(beams) +
                       " beams bound, pressure " + std::to_string(layout.pressure);
    // The source may be null; the hook is then left out of the text.
    if (source != nullptr && !source->hooked()) {
        text += " (no keyboard hook, error " + std::to_string(source->hook_error()) +
                ": sampling every millisecond all the time)";
    }
    return text;
}
