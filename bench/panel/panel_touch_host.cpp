// The game's side of the panel benchmark: deckgate loaded as the host loader
// loads it, its slider callback stamping each touch's arrival with the
// performance counter. The driver (panel_bench.js) talks to it by lines:
//   sync          -> "sync NS": the counter now, to align the two clocks
//   floor N       -> N touches written into the block by this program at
//                    random moments, block write to callback; "floor US..."
//   keys N        -> N presses of the panel's key for cell 0 (E) sent with
//                    SendInput at random moments, key press to callback
//                    through the running panel; "keys US..."
//   load MS       -> every core busy (one spinning thread per processor) until
//                    "unload" or for MS milliseconds at most; "loaded N"
//   mode          -> "mode LABEL": the slider mode deckgate reads here, as
//                    "sliderTimer=0", "sliderTimer=1" or "sliderWake=1"
// and it reports every change of the slider as "touch NS CELLS" (a touch
// arrived: the cells now pressed) or "release NS". Ends with its input.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "cpu_load.h"
#include "deckgate_host.h"
#include "feeder_block.h"
#include "slider_mode.h"
#include "key_press.h"
#include "stats.h"

namespace {

// Slider changes seen by the callback, for the main thread to print. The
// callback only stamps and stores: printing there would delay the next pass.
struct Change {
    int64_t stamp;
    uint32_t pressed;  // one bit per cell
};
constexpr size_t RING = 1 << 12;
Change changes[RING];
std::atomic<size_t> changes_written{0};
uint32_t last_pressed = 0;

// While the floor or the keys run, the callback times this program's own
// writes or presses instead: the first change to pressed, and to released.
std::atomic<bool> timing_floor{false};
std::atomic<int64_t> floor_seen_at{0};
std::atomic<int64_t> released_seen_at{0};

void on_slider(const uint8_t *pressures)
{
    uint32_t pressed = 0;
    for (int i = 0; i < 32; ++i) {
        if (pressures[i] != 0) pressed |= 1u << i;
    }
    if (pressed == last_pressed) return;
    int64_t now = counter_now();
    last_pressed = pressed;
    if (timing_floor.load(std::memory_order_relaxed)) {
        if (pressed != 0 && floor_seen_at.load(std::memory_order_relaxed) == 0) floor_seen_at.store(now);
        if (pressed == 0 && released_seen_at.load(std::memory_order_relaxed) == 0) released_seen_at.store(now);
        return;
    }
    size_t index = changes_written.load(std::memory_order_relaxed);
    changes[index % RING] = {now, pressed};
    changes_written.store(index + 1, std::memory_order_release);
}

double now_ns()
{
    return counter_to_ns(counter_now());
}

// Waits until `stamp` is set, for at most 200 ms; true if it was.
bool wait_for_stamp(const std::atomic<int64_t> &stamp, int64_t since)
{
    while (stamp.load() == 0 && counter_to_ns(counter_now() - since) < 200e6) {
        Sleep(0);
    }
    return stamp.load() != 0;
}

// Block write to callback, for touches this program writes itself, spread
// over the slider thread's loop as the slider benchmark does.
std::vector<double> measure_floor(FeederBlock &block, int count)
{
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> sleep_ms(2, 6);
    std::uniform_real_distribution<double> spin_us(0, 2200);
    std::vector<double> latencies_us;
    BenchCellWriter cell(block, 7);
    timing_floor = true;
    for (int i = 0; i < count; ++i) {
        Sleep(static_cast<DWORD>(sleep_ms(random)));
        int64_t spin_end = counter_now() + ns_to_counter(spin_us(random) * 1e3);
        while (counter_now() < spin_end) {
        }
        floor_seen_at = 0;
        int64_t written = counter_now();
        cell.write(128);
        wait_for_stamp(floor_seen_at, written);
        if (floor_seen_at.load() != 0) latencies_us.push_back(counter_to_ns(floor_seen_at.load() - written) / 1e3);
        cell.write(0);
        Sleep(3);
    }
    timing_floor = false;
    return latencies_us;
}

// Key press to callback through the panel: its built-in layout gives cell 0
// to E. Each press starts from no key held, past the panel's settling time.
std::vector<double> measure_keys(int count)
{
    constexpr BYTE CELL0_KEY = 'E';
    std::mt19937 random(777);
    std::uniform_int_distribution<int> sleep_ms(30, 34);
    std::uniform_real_distribution<double> spin_us(0, 2200);
    std::vector<double> latencies_us;
    timing_floor = true;
    for (int i = 0; i < count; ++i) {
        Sleep(static_cast<DWORD>(sleep_ms(random)));
        int64_t spin_end = counter_now() + ns_to_counter(spin_us(random) * 1e3);
        while (counter_now() < spin_end) {
        }
        floor_seen_at = 0;
        int64_t pressed = counter_now();
        send_key(CELL0_KEY, false);
        if (wait_for_stamp(floor_seen_at, pressed)) {
            latencies_us.push_back(counter_to_ns(floor_seen_at.load() - pressed) / 1e3);
        }
        released_seen_at = 0;
        send_key(CELL0_KEY, true);
        wait_for_stamp(released_seen_at, counter_now());
    }
    timing_floor = false;
    return latencies_us;
}

void print_summary(const char *what, const std::vector<double> &latencies_us)
{
    Summary summary = summarise(latencies_us);
    std::printf("%s %.1f %.1f %.1f %zu\n", what, summary.median, summary.p99, summary.max, summary.count);
    std::fflush(stdout);
}

}  // namespace

int main()
{
    DeckgateHost deckgate;
    deckgate.jvs_init();
    deckgate.slider_init();
    FeederBlock block;
    deckgate.slider_start(on_slider);
    std::printf("ready\n");
    std::fflush(stdout);

    std::atomic<bool> done{false};
    std::thread printer([&] {
        size_t printed = 0;
        while (!done.load()) {
            size_t written = changes_written.load(std::memory_order_acquire);
            for (; printed < written; ++printed) {
                const Change &change = changes[printed % RING];
                if (change.pressed == 0) {
                    std::printf("release %.0f\n", counter_to_ns(change.stamp));
                } else {
                    std::printf("touch %.0f", counter_to_ns(change.stamp));
                    for (int i = 0; i < 32; ++i) {
                        if (change.pressed & (1u << i)) std::printf(" %d", i);
                    }
                    std::printf("\n");
                }
            }
            std::fflush(stdout);
            Sleep(1);
        }
    });

    std::unique_ptr<SaturatedCpu> load;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "sync") {
            std::printf("sync %.0f\n", now_ns());
            std::fflush(stdout);
        } else if (command.rfind("floor ", 0) == 0) {
            print_summary("floor", measure_floor(block, std::stoi(command.substr(6))));
        } else if (command.rfind("keys ", 0) == 0) {
            print_summary("keys", measure_keys(std::stoi(command.substr(5))));
        } else if (command.rfind("load ", 0) == 0) {
            load.reset();
            load = std::make_unique<SaturatedCpu>(static_cast<DWORD>(std::stoul(command.substr(5))));
            Sleep(200);  // every spinner has started
            std::printf("loaded %zu\n", load->threads());
            std::fflush(stdout);
        } else if (command == "unload") {
            load.reset();
            std::printf("unloaded\n");
            std::fflush(stdout);
        } else if (command == "mode") {
            std::printf("mode %s\n", slider_mode_label().c_str());
            std::fflush(stdout);
        }
    }
    load.reset();
    done = true;
    printer.join();
    return 0;
}
