#include "game_io_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <utility>

#include "performance_clock.h"
#include "game_buttons.h"
#include "host_interface.h"
#include "interface_functions.h"
#include "host_output.h"
#include "slider_text.h"
#include "stop_signal.h"
#include "terminal_view.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds POLL_INTERVAL{8};
constexpr milliseconds LIVE_REFRESH{50};

struct Slider {
    uint8_t cells[SHARED_BLOCK_SLIDER_CELLS];
    bool operator==(const Slider &other) const
    {
        return std::equal(cells, cells + SHARED_BLOCK_SLIDER_CELLS, other.cells);
    }
};

// Changes the main loop has not printed yet; past this many (a console that
// cannot keep up) the oldest are dropped and counted.
constexpr size_t PENDING_SLIDER_CHANGES_MAX = 4096;

// What the slider callback received: the latest cells, every change since
// the main loop last looked, and how often it was called. The callback runs
// on the plug-in's thread and takes no context, hence statics.
std::mutex slider_mutex;
Slider latest_slider{};
std::deque<Slider> pending_slider_changes;
unsigned long dropped_slider_changes = 0;
std::atomic<unsigned long> slider_callbacks;

void on_slider(const uint8_t *pressures)
{
    Slider slider;
    std::copy(pressures, pressures + SHARED_BLOCK_SLIDER_CELLS, slider.cells);
    {
        std::lock_guard lock(slider_mutex);
        if (!(slider == latest_slider)) {
            latest_slider = slider;
            if (pending_slider_changes.size() == PENDING_SLIDER_CHANGES_MAX) {
                pending_slider_changes.pop_front();
                ++dropped_slider_changes;
            }
            pending_slider_changes.push_back(slider);
        }
    }
    slider_callbacks.fetch_add(1, std::memory_order_release);
}

Slider read_slider()
{
    std::lock_guard lock(slider_mutex);
    return latest_slider;
}

// Every change since the last call, oldest first, and how many were dropped.
std::deque<Slider> take_slider_changes(unsigned long &dropped)
{
    std::lock_guard lock(slider_mutex);
    dropped = std::exchange(dropped_slider_changes, 0);
    return std::exchange(pending_slider_changes, {});
}

std::string beam_text(uint8_t ir)
{
    if (ir == 0) {
        return "ir beams: none blocked";
    }
    char text[64];
    std::snprintf(text, sizeof text, "ir beams: 0x%02X, bits", ir);
    std::string line = text;
    for (int bit = 0; bit < 6; ++bit) {
        if (ir & (1 << bit)) line += " " + std::to_string(bit);
    }
    return line + " blocked";
}

std::string slider_text(const Slider &slider)
{
    return "slider: " + slider_bar(slider.cells, SHARED_BLOCK_SLIDER_CELLS) + " " +
           slider_summary(slider.cells, SHARED_BLOCK_SLIDER_CELLS);
}

// A line for every state the game was handed, however short: a 5 ms tap
// shows as two lines, pressed and lifted. Returns how many it printed.
unsigned long print_slider_changes(const std::deque<Slider> &changes, unsigned long dropped)
{
    if (dropped != 0) {
        say("slider: " + std::to_string(dropped) + " changes not shown (the console fell behind)");
    }
    for (const Slider &change : changes) {
        say(slider_text(change));
    }
    return static_cast<unsigned long>(changes.size());
}

std::vector<std::string> live_lines(const PluginFile &plugin, unsigned long polls, uint8_t buttons, uint8_t ir,
                                    uint16_t coins, const Slider &slider)
{
    auto box = [](bool set) { return std::string(set ? "[x]" : "[ ]"); };
    std::string beams = "beams  ";
    for (int bit = 0; bit < 6; ++bit) {
        beams += std::to_string(bit) + box(ir & (1 << bit)) + " ";
    }
    return {
        plugin.name() + "   polls " + std::to_string(polls) + "   slider callbacks " +
            std::to_string(slider_callbacks.load()) + "   (Ctrl+C to stop)",
        "test " + box(buttons & GAME_BUTTON_TEST) + "   service " + box(buttons & GAME_BUTTON_SERVICE) + "   coins " +
            std::to_string(coins),
        beams,
        "slider " + slider_bar(slider.cells, SHARED_BLOCK_SLIDER_CELLS) + " " +
            slider_summary(slider.cells, SHARED_BLOCK_SLIDER_CELLS),
        "        0         1         2         3",
        "        01234567890123456789012345678901",
    };
}

}  // namespace

int run_game_io(const PluginFile &plugin, const HostOptions &options)
{
    GameIoFunctions io = bind_game_io(plugin.module());

    say(version_line(plugin.name(), "game I/O", io.get_api_version(), CHUNI_IO_API_VERSION));
    say("chuni_io_jvs_init: " + hresult_text(io.jvs_init()));
    io.slider_init();
    io.led_init();
    io.slider_start(on_slider);
    say("ready");

    StopSignal stop(options.seconds);
    TerminalView view;
    unsigned long polls = 0;
    uint8_t last_buttons = 0, last_ir = 0;
    uint16_t last_coins = 0;  // a freshly loaded plug-in has counted none
    unsigned long slider_changes = 0;
    auto last_draw = BoardClock::now() - LIVE_REFRESH;
    do {
        uint8_t buttons = 0, ir = 0;
        uint16_t coins = 0;
        io.jvs_poll(&buttons, &ir);
        io.read_coin_counter(&coins);
        // A game sends its LED data every frame; so the feeder sees it again
        // soon after the other plug-in's init has cleared the block.
        if (options.leds) {
            io.slider_set_leds(options.leds->data());
        }
        ++polls;
        Slider slider = read_slider();
        unsigned long dropped = 0;
        std::deque<Slider> changes = take_slider_changes(dropped);
        auto now = BoardClock::now();

        if (options.live) {
            if (now - last_draw >= LIVE_REFRESH) {
                view.draw(live_lines(plugin, polls, buttons, ir, coins, slider));
                last_draw = now;
            }
            continue;
        }
        if ((buttons ^ last_buttons) & GAME_BUTTON_TEST) {
            say(std::string("test button: ") + (buttons & GAME_BUTTON_TEST ? "pressed" : "released"));
        }
        if ((buttons ^ last_buttons) & GAME_BUTTON_SERVICE) {
            say(std::string("service button: ") + (buttons & GAME_BUTTON_SERVICE ? "pressed" : "released"));
        }
        if (ir != last_ir) say(beam_text(ir));
        if (coins != last_coins) say("coins: " + std::to_string(coins));
        slider_changes += print_slider_changes(changes, dropped);
        last_buttons = buttons;
        last_ir = ir;
        last_coins = coins;
    } while (!stop.wait(POLL_INTERVAL));

    io.slider_stop();
    if (!options.live) {
        unsigned long dropped = 0;
        slider_changes += print_slider_changes(take_slider_changes(dropped), dropped);
    }
    say("stopped after " + std::to_string(polls) + " polls: " + std::to_string(last_coins) + " coins, " +
        std::to_string(slider_callbacks.load()) + " slider callbacks" +
        (options.live ? "" : ", " + std::to_string(slider_changes) + " slider changes shown"));
    return 0;
}
