// The slider polling thread against the least a 1 ms sleep loop allows:
// how regularly the callback comes, what the thread costs in CPU, and how
// long a touch written into the block takes to reach the game; then the
// cadence and the latency again with every core busy, beside their idle
// twins of this run. deckgate reads its settings from the working directory,
// so the run script measures each slider mode in a folder of its own; with
// sliderWake=1 the touches set the wake event, as a feeder does.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "cpu_load.h"
#include "deckgate_host.h"
#include "feeder_block.h"
#include "figure_row.h"
#include "slider_mode.h"
#include "stats.h"
#include "timer_resolution.h"

constexpr DWORD CADENCE_MS = 10000;
constexpr DWORD SPIN_LATENCY_MS = 4000;
constexpr DWORD SLIDER_LATENCY_MS = 10000;
// Under load: a few seconds each, the load bounded with a margin.
constexpr DWORD LOADED_CADENCE_MS = 4000;
constexpr DWORD LOADED_LATENCY_MS = 4000;
constexpr DWORD LOAD_LIMIT_MS = 12000;

// Pass stamps, taken by the slider callback or by the bare loop. Room for far
// more passes than a run makes, so that no pass allocates.
static std::vector<int64_t> pass_stamps(4 * CADENCE_MS);
static std::atomic<size_t> pass_count;

static void note_pass()
{
    size_t index = pass_count.load(std::memory_order_relaxed);
    if (index < pass_stamps.size()) {
        pass_stamps[index] = counter_now();
        pass_count.store(index + 1, std::memory_order_relaxed);
    }
}

static void stamp_callback(const uint8_t *)
{
    note_pass();
}

struct Cadence {
    Summary interval_ms;
    double per_second;
    double cpu_percent;  // of one core
};

// Runs `start`, lets the passes come for `duration_ms` while this thread
// sleeps, runs `stop`, and reads the intervals and the process's CPU time.
template <typename Start, typename Stop>
static Cadence measure_cadence(Start start, Stop stop, DWORD duration_ms = CADENCE_MS)
{
    pass_count = 0;
    start();
    Sleep(200);  // the first passes, with their page faults, are not counted
    size_t first = pass_count;
    double cpu_before = process_cpu_ns();
    int64_t wall_before = counter_now();
    Sleep(duration_ms);
    double cpu_ns = process_cpu_ns() - cpu_before;
    double wall_ns = counter_to_ns(counter_now() - wall_before);
    size_t last = pass_count;
    stop();

    std::vector<double> intervals;
    for (size_t i = first + 1; i < last; i++) {
        intervals.push_back(counter_to_ns(pass_stamps[i] - pass_stamps[i - 1]) / 1e6);
    }
    double per_second = static_cast<double>(last - first) * 1e9 / wall_ns;
    return {summarise(intervals), per_second, 100.0 * cpu_ns / wall_ns};
}

// The floor: a thread that does nothing but stamp and Sleep(1), with the same
// 1 ms timer resolution that deckgate asks for while its thread runs.
static Cadence bare_sleep_loop_cadence()
{
    std::atomic<bool> stop{false};
    std::thread loop;
    timer_resolution::fine_for_scope fine_resolution;
    Cadence cadence = measure_cadence(
        [&] {
            loop = std::thread([&] {
                while (!stop.load()) {
                    note_pass();
                    Sleep(1);
                }
            });
        },
        [&] {
            stop = true;
            loop.join();
        });
    return cadence;
}

// Touches: the feeder writes sequence numbers into cell 0 of the block at
// random moments, stamping each before its write; a reader notes the delay
// from stamp to the first time it sees that number.
static std::atomic<int64_t> touch_stamps[256];
static std::vector<double> touch_latencies_us;
static std::atomic<uint8_t> last_seen_touch;

static void note_touch(uint8_t seen)
{
    if (seen == last_seen_touch.load(std::memory_order_relaxed)) {
        return;
    }
    int64_t now = counter_now();
    last_seen_touch.store(seen, std::memory_order_relaxed);
    if (touch_latencies_us.size() < touch_latencies_us.capacity()) {
        touch_latencies_us.push_back(counter_to_ns(now - touch_stamps[seen].load(std::memory_order_acquire)) / 1000);
    }
}

static void touch_callback(const uint8_t *pressures)
{
    note_touch(pressures[0]);
}

// Writes touches for `duration_ms`: a random sleep of 2 to 6 ms, then a random
// spin of up to two of the reader's intervals. Wake-ups from sleep may line up
// with the reader's own; the spin spreads the writes evenly over its loop.
static void feed_touches(FeederBlock &feeder, DWORD duration_ms, double interval_us)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> sleep_ms(2, 6);
    std::uniform_real_distribution<double> spin_us(0, 2 * interval_us);
    BenchCellWriter cell(feeder, 0);
    uint8_t touch = cell.read();

    int64_t end = counter_now() + ns_to_counter(duration_ms * 1e6);
    while (counter_now() < end) {
        Sleep(sleep_ms(random));
        int64_t spin_end = counter_now() + ns_to_counter(spin_us(random) * 1e3);
        while (counter_now() < spin_end) {
        }
        touch = static_cast<uint8_t>(touch % 255 + 1);  // never 0, never the last one
        touch_stamps[touch].store(counter_now(), std::memory_order_release);
        cell.write(touch);
    }
}

static Summary touch_latency(FeederBlock &feeder, DWORD duration_ms, double interval_us, void (*start)(),
                             void (*stop)())
{
    touch_latencies_us.clear();
    touch_latencies_us.reserve(duration_ms);
    last_seen_touch = load_block_byte(feeder.block().slider_pressure[0]);
    start();
    feed_touches(feeder, duration_ms, interval_us);
    Sleep(20);  // the last touch is seen too
    stop();
    return summarise(touch_latencies_us);
}

// The latency floor: a reader that spins on the block.
static const FeederBlock *spun_block;
static std::atomic<bool> spin_stop;
static std::thread spinner;

static void start_spinner()
{
    spin_stop = false;
    spinner = std::thread([] {
        const uint8_t &cell = spun_block->block().slider_pressure[0];
        while (!spin_stop.load(std::memory_order_relaxed)) {
            note_touch(load_block_byte(cell));
        }
    });
}

static void stop_spinner()
{
    spin_stop = true;
    spinner.join();
}

static DeckgateHost *slider_host;

static void start_slider_touches()
{
    slider_host->slider_start(touch_callback);
}

static void stop_slider()
{
    slider_host->slider_stop();
}

int main()
{
    FeederBlock feeder;
    DeckgateHost deckgate;
    deckgate.jvs_init();
    slider_host = &deckgate;
    spun_block = &feeder;
    const bool timer_mode = slider_paced_by_timer();
    const std::string mode = " (" + slider_mode_label() + ")";
    auto named = [&](const char *figure) { return figure + mode; };
    auto start_slider = [&] { deckgate.slider_start(stamp_callback); };
    auto stop = [&] { deckgate.slider_stop(); };

    Cadence floor = bare_sleep_loop_cadence();
    Cadence slider = measure_cadence(start_slider, stop);

    const char *bare_loop = "bare Sleep(1) loop";
    // A sleep loop is judged by its interval against the bare loop's; the
    // timer by the passes it keeps, which come in alternating short and long
    // intervals where the timer's steps are a millisecond (Wine).
    FigureRow per_second(named("slider callbacks per second"), "/s", slider.per_second, floor.per_second, bare_loop);
    FigureRow median(named("slider callback interval median"), "ms", slider.interval_ms.median,
                     floor.interval_ms.median, bare_loop);
    if (timer_mode) {
        per_second.at_least(950, ">= 950 /s");
    } else {
        median.target(1.05, 0, "<= 1.05 x floor");
    }
    print_row(per_second);
    print_row(median);
    print_row(FigureRow(named("slider callback interval p99"), "ms", slider.interval_ms.p99, floor.interval_ms.p99,
                        bare_loop));
    print_row(FigureRow(named("slider callback interval max"), "ms", slider.interval_ms.max, floor.interval_ms.max,
                        bare_loop));
    print_row(FigureRow(named("slider thread CPU"), "% of a core", slider.cpu_percent, floor.cpu_percent,
                        "bare Sleep(1) loop thread")
                  .target(0, 0.5, "< 0.5 % of a core"));

    double interval_us = slider.interval_ms.median * 1000;
    Summary spin = touch_latency(feeder, SPIN_LATENCY_MS, interval_us, start_spinner, stop_spinner);
    Summary touch = touch_latency(feeder, SLIDER_LATENCY_MS, interval_us, start_slider_touches, stop_slider);

    const char *spinning = "reader spinning on the block";
    print_row(FigureRow(named("touch-to-callback latency mean"), "us", touch.mean, interval_us / 2,
                        "half the measured interval (a sleep loop's expected mean)"));
    print_row(FigureRow(named("touch-to-callback latency median"), "us", touch.median, spin.median, spinning));
    print_row(FigureRow(named("touch-to-callback latency p99"), "us", touch.p99, spin.p99, spinning)
                  .target(1.1, 1.1 * interval_us, "<= 1.1 x (floor + one interval)"));
    print_row(FigureRow(named("touch-to-callback latency max"), "us", touch.max, spin.max, spinning));
    std::fprintf(stderr, "slider_bench: %zu touches seen by the slider thread, %zu by the spinning reader\n",
                 touch.count, spin.count);

    // The same thread with every core busy, for a few seconds.
    Cadence loaded;
    Summary loaded_touch;
    size_t spinners = 0;
    {
        SaturatedCpu load(LOAD_LIMIT_MS);
        spinners = load.threads();
        Sleep(200);  // every spinner has started
        loaded = measure_cadence(start_slider, stop, LOADED_CADENCE_MS);
        loaded_touch = touch_latency(feeder, LOADED_LATENCY_MS, interval_us, start_slider_touches, stop_slider);
    }
    char idle_twin[96];
    std::snprintf(idle_twin, sizeof idle_twin, "the same row idle (this run); load: %zu spinning threads", spinners);
    const std::string busy_mode = mode.substr(0, mode.size() - 1) + "; every core busy)";
    auto busy = [&](const char *figure) { return figure + busy_mode; };
    FigureRow loaded_per_second(busy("slider callbacks per second"), "/s", loaded.per_second, slider.per_second,
                                idle_twin);
    if (timer_mode) loaded_per_second.at_least(950, ">= 950 /s");
    print_row(loaded_per_second);
    print_row(FigureRow(busy("slider callback interval median"), "ms", loaded.interval_ms.median,
                        slider.interval_ms.median, idle_twin));
    print_row(FigureRow(busy("slider callback interval p99"), "ms", loaded.interval_ms.p99, slider.interval_ms.p99,
                        idle_twin));
    print_row(FigureRow(busy("touch-to-callback latency p99"), "us", loaded_touch.p99, touch.p99, idle_twin));
    return 0;
}
