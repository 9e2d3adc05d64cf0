#include "game_io_session.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "host_interface.h"
#include "interface_functions.h"
#include "host_output.h"
#include "slider_text.h"
#include "stop_signal.h"
#include "terminal_view.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds POLL_INTERVAL{8};
// Slider changes are printed at most this often, the latest state always.
constexpr milliseconds SLIDER_REPORT_INTERVAL{100};
constexpr milliseconds LIVE_REFRESH{50};

// What the slider callback last received, and how often it was called. The
// callback runs on the plug-in's thread and takes no context, hence statics.
std::atomic<uint8_t> slider_cells[SHARED_BLOCK_SLIDER_CELLS];
std::atomic<unsigned long> slider_callbacks;

void on_slider(const uint8_t *pressures)
{
    for (int i = 0; i < SHARED_BLOCK_SLIDER_CELLS; ++i) {
        slider_cells[i].store(pressures[i], std::memory_order_relaxed);
    }
    slider_callbacks.fetch_add(1, std::memory_order_release);
}

struct Slider {
    uint8_t cells[SHARED_BLOCK_SLIDER_CELLS];
    bool operator==(const Slider &other) const
    {
        return std::equal(cells, cells + SHARED_BLOCK_SLIDER_CELLS, other.cells);
    }
};

Slider read_slider()
{
    Slider slider;
    for (int i = 0; i < SHARED_BLOCK_SLIDER_CELLS; ++i) {
        slider.cells[i] = slider_cells[i].load(std::memory_order_relaxed);
    }
    return slider;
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
        "test " + box(buttons & 0x01) + "   service " + box(buttons & 0x02) + "   coins " + std::to_string(coins),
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
    Slider last_slider{};
    auto last_slider_report = steady_clock::now() - SLIDER_REPORT_INTERVAL;
    auto last_draw = steady_clock::now() - LIVE_REFRESH;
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
        auto now = steady_clock::now();

        if (options.live) {
            if (now - last_draw >= LIVE_REFRESH) {
                view.draw(live_lines(plugin, polls, buttons, ir, coins, slider));
                last_draw = now;
            }
            continue;
        }
        if ((buttons ^ last_buttons) & 0x01) say(std::string("test button: ") + (buttons & 0x01 ? "pressed" : "released"));
        if ((buttons ^ last_buttons) & 0x02) say(std::string("service button: ") + (buttons & 0x02 ? "pressed" : "released"));
        if (ir != last_ir) say(beam_text(ir));
        if (coins != last_coins) say("coins: " + std::to_string(coins));
        if (!(slider == last_slider) && now - last_slider_report >= SLIDER_REPORT_INTERVAL) {
            say(slider_text(slider));
            last_slider = slider;
            last_slider_report = now;
        }
        last_buttons = buttons;
        last_ir = ir;
        last_coins = coins;
    } while (!stop.wait(POLL_INTERVAL));

    io.slider_stop();
    say("stopped after " + std::to_string(polls) + " polls: " + std::to_string(last_coins) + " coins, " +
        std::to_string(slider_callbacks.load()) + " slider callbacks");
    return 0;
}
