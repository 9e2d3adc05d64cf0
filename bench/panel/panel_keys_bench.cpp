// kestrova-panel's keyboard against the slider's own floor: key press
// (SendInput) to deckgate's slider callback through a running panel, beside
// block write to callback in the same run; and the panel's idle CPU with
// the keyboard on and off. deckgate is loaded here as the host loader loads
// it; the panel (64-bit) is started by this program, its path the argument.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "deckgate_host.h"
#include "feeder_block.h"
#include "figure_row.h"
#include "key_press.h"
#include "slider_mode.h"
#include "stats.h"
#include "win32_handles.h"

namespace {

constexpr int PRESSES = 300;
constexpr int FLOOR_WRITES = 300;
constexpr DWORD IDLE_SETTLE_MS = 3000;
constexpr DWORD IDLE_MEASURE_MS = 20000;
// The built-in layout: E is cell 0, X beam 1.
constexpr BYTE CELL0_KEY = 'E';
constexpr BYTE BEAM1_KEY = 'X';

// When the callback first saw cell 0 pressed, and released; 0: not yet.
std::atomic<int64_t> pressed_at{0};
std::atomic<int64_t> released_at{0};

void on_slider(const uint8_t *pressures)
{
    if (pressures[0] != 0) {
        if (pressed_at.load(std::memory_order_relaxed) == 0) pressed_at.store(counter_now());
    } else if (released_at.load(std::memory_order_relaxed) == 0) {
        released_at.store(counter_now());
    }
}

// Waits until `stamp` is set, for at most 200 ms; the time from `since` in µs.
bool wait_for(const std::atomic<int64_t> &stamp, int64_t since, double &us)
{
    while (stamp.load() == 0 && counter_to_ns(counter_now() - since) < 200e6) {
        Sleep(0);
    }
    if (stamp.load() == 0) return false;
    us = counter_to_ns(stamp.load() - since) / 1e3;
    return true;
}

// A random moment within the slider thread's loop, as the slider bench picks.
void random_pause(std::mt19937 &random, DWORD least_ms)
{
    std::uniform_int_distribution<int> sleep_ms(0, 4);
    std::uniform_real_distribution<double> spin_us(0, 2200);
    Sleep(least_ms + static_cast<DWORD>(sleep_ms(random)));
    int64_t spin_end = counter_now() + ns_to_counter(spin_us(random) * 1e3);
    while (counter_now() < spin_end) {
    }
}

// Block write to callback, for this program's own writes.
std::vector<double> floor_latencies(FeederBlock &block)
{
    std::mt19937 random(4242);
    std::vector<double> latencies;
    BenchCellWriter cell(block, 0);
    for (int i = 0; i < FLOOR_WRITES; ++i) {
        random_pause(random, 2);
        pressed_at = 0;
        int64_t written = counter_now();
        cell.write(128);
        double us = 0;
        if (wait_for(pressed_at, written, us)) latencies.push_back(us);
        released_at = 0;
        cell.write(0);
        wait_for(released_at, counter_now(), us);
    }
    return latencies;
}

// The panel as a child process, its output gathered by a thread so that it
// never waits on a full pipe. Closing its input stops it.
class PanelProcess {
public:
    PanelProcess(const std::wstring &exe, const std::wstring &arguments)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE in_read, in_write, out_read, out_write;
        CreatePipe(&in_read, &in_write, &inherit, 0);
        CreatePipe(&out_read, &out_write, &inherit, 0);
        win32::unique_handle child_in(in_read), child_out(out_write);
        input_.reset(in_write);
        output_.reset(out_read);
        SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = out_write;
        std::wstring command = L"\"" + exe + L"\" " + arguments;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &info)) {
            std::fprintf(stderr, "panel_keys_bench: cannot start the panel: error %lu\n", GetLastError());
            std::exit(1);
        }
        process_ = win32::unique_process_information(info);
        reader_ = std::thread([this] {
            char chunk[512];
            DWORD got = 0;
            while (ReadFile(output_.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
                std::lock_guard lock(mutex_);
                text_.append(chunk, got);
            }
        });
    }

    ~PanelProcess() { stop(); }

    // Waits until the output holds `what`; false after 60 s.
    bool wait_for_output(const std::string &what) const
    {
        for (int i = 0; i < 6000; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (text_.find(what) != std::string::npos) return true;
            }
            Sleep(10);
        }
        return false;
    }

    std::string output() const
    {
        std::lock_guard lock(mutex_);
        return text_;
    }

    // Wine gives no CPU times for another process: they come from Linux's
    // scheduler statistics of the panel's Wine process (all its threads),
    // found by its command line, as /proc shows it through Wine's Z: drive.
    double cpu_ns(const std::string &marker) const
    {
        WIN32_FIND_DATAA entry;
        win32::unique_find_handle found(FindFirstFileA("Z:\\proc\\*", &entry));
        if (!found) return -1;
        do {
            std::string folder = std::string("Z:\\proc\\") + entry.cFileName;
            if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
            std::string command = read_all(folder + "\\cmdline");
            for (char &c : command)
                c = c == '\0' ? ' ' : c;
            if (command.find("kestrova-panel.exe") == std::string::npos || command.find(marker) == std::string::npos)
                continue;
            std::string stat = read_all(folder + "\\stat");
            size_t after_name = stat.rfind(')');
            if (after_name == std::string::npos) continue;
            // Fields after the name: state is the 3rd field, utime the 14th, stime the 15th.
            unsigned long long utime = 0, stime = 0;
            if (std::sscanf(stat.c_str() + after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                            &utime, &stime) == 2) {
                return static_cast<double>(utime + stime) * 1e9 / 100.0;  // USER_HZ is 100 on Linux
            }
        } while (FindNextFileA(found.get(), &entry));
        return -1;
    }

    void stop()
    {
        if (!input_) return;
        input_.reset();
        WaitForSingleObject(process_.process.get(), 30000);
        reader_.join();
    }

private:
    static std::string read_all(const std::string &name)
    {
        std::string text;
        if (FILE *file = std::fopen(name.c_str(), "rb")) {
            char chunk[512];
            size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                text.append(chunk, got);
            std::fclose(file);
        }
        return text;
    }

    win32::unique_process_information process_;
    win32::unique_handle input_, output_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string text_;
};

const std::wstring PANEL_ARGUMENTS = L"--port 0 --bind 127.0.0.1";

struct KeyLatencies {
    std::vector<double> from_idle;   // no key held before: the hook wakes the sampler
    std::vector<double> while_held;  // another key held: the sampler runs at full rate
    std::string cadence_line;        // the panel's own count of its samples
    std::string share_line;          // and its own timing of report to block written
};

KeyLatencies key_latencies(const std::wstring &panel_exe)
{
    KeyLatencies result;
    PanelProcess panel(panel_exe, PANEL_ARGUMENTS);
    if (!panel.wait_for_output("ready")) {
        std::fprintf(stderr, "panel_keys_bench: the panel did not start:\n%s\n", panel.output().c_str());
        std::exit(1);
    }
    std::mt19937 random(777);
    for (int phase = 0; phase < 2; ++phase) {
        bool hold_other = phase == 1;
        if (hold_other) send_key(BEAM1_KEY, false);
        for (int i = 0; i < PRESSES; ++i) {
            // Past the sampler's settling time after the last key, when no key is held.
            random_pause(random, hold_other ? 2 : 30);
            pressed_at = 0;
            int64_t pressed = counter_now();
            send_key(CELL0_KEY, false);
            double us = 0;
            if (wait_for(pressed_at, pressed, us)) (hold_other ? result.while_held : result.from_idle).push_back(us);
            released_at = 0;
            send_key(CELL0_KEY, true);
            wait_for(released_at, counter_now(), us);
        }
        if (hold_other) send_key(BEAM1_KEY, true);
    }
    panel.stop();
    std::string output = panel.output();
    auto line_with = [&](const char *what) {
        size_t found = output.find(what);
        if (found == std::string::npos) return std::string();
        size_t start = output.rfind('\n', found);
        size_t end = output.find_first_of("\r\n", found);
        start = start == std::string::npos ? 0 : start + 1;
        return output.substr(start, end - start);
    };
    result.cadence_line = line_with("samples while a key was held");
    result.share_line = line_with("report to block written");
    return result;
}

double idle_cpu_percent(const std::wstring &panel_exe, const std::wstring &extra)
{
    // An unusual --controllers marks this panel's command line.
    const std::string marker = "--controllers 13";
    PanelProcess panel(panel_exe, PANEL_ARGUMENTS + L" --controllers 13" + extra);
    if (!panel.wait_for_output("ready")) {
        std::fprintf(stderr, "panel_keys_bench: the panel did not start:\n%s\n", panel.output().c_str());
        std::exit(1);
    }
    Sleep(IDLE_SETTLE_MS);
    double cpu_before = panel.cpu_ns(marker);
    int64_t wall_before = counter_now();
    Sleep(IDLE_MEASURE_MS);
    double cpu_after = panel.cpu_ns(marker);
    if (cpu_before < 0 || cpu_after < 0) {
        std::fprintf(stderr, "panel_keys_bench: the panel's process is not in /proc\n");
        return -1;
    }
    double cpu = cpu_after - cpu_before;
    double wall = counter_to_ns(counter_now() - wall_before);
    return 100.0 * cpu / wall;
}

void latency_rows(const char *what, const Summary &keys, const Summary &floor)
{
    const char *floor_is = "block write to slider callback (this run)";
    std::string name = std::string("key-to-callback via panel ") + what;
    print_row(FigureRow(name + " median", "us", keys.median, floor.median, floor_is));
    print_row(FigureRow(name + " p99", "us", keys.p99, floor.p99, floor_is).target(1, 1000, "<= floor + 1 ms"));
    print_row(FigureRow(name + " max", "us", keys.max, floor.max, floor_is));
}

// "keys: N samples while a key was held, every M ms on average, at most X ms apart"
void cadence_rows(const std::string &line)
{
    unsigned long long samples = 0;
    double mean = 0, longest = 0;
    if (std::sscanf(line.c_str(), "keys: %llu samples while a key was held, every %lf ms on average, at most %lf",
                    &samples, &mean, &longest) != 3) {
        std::fprintf(stderr, "panel_keys_bench: no sampling summary from the panel: \"%s\"\n", line.c_str());
        return;
    }
    // The promise is the average, on a periodic 1 ms timer; one gap is as
    // long as the system makes it (under Wine a few ms at worst), so the
    // longest has no target.
    print_row(FigureRow("panel key sampling interval while held mean", "ms", mean, 1.0, "a periodic 1 ms timer")
                  .target(1, 0, "<= 1 ms"));
    print_row(
        FigureRow("panel key sampling interval while held max", "ms", longest, 1.0, "one late wake-up of that timer"));
}

// "keys: report to block written: median M us, p99 P us, max X us over N changes"
void share_row(const std::string &line)
{
    double median = 0, p99 = 0, max = 0;
    size_t count = 0;
    if (std::sscanf(line.c_str(), "keys: report to block written: median %lf us, p99 %lf us, max %lf us over %zu",
                    &median, &p99, &max, &count) != 4) {
        std::fprintf(stderr, "panel_keys_bench: no timing of its own from the panel: \"%s\"\n", line.c_str());
        return;
    }
    char detail[96];
    std::snprintf(detail, sizeof detail, "median %.1f us; max %.0f us over %zu changes", median, max, count);
    print_row(FigureRow("panel share: key report to block written p99", "us", p99, 0, detail));
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_keys_bench PATH-OF-kestrova-panel.exe\n");
        return 2;
    }
    std::wstring panel_exe = argv[1];
    DeckgateHost deckgate;
    deckgate.jvs_init();
    FeederBlock block;
    deckgate.slider_start(on_slider);
    Summary floor = summarise(floor_latencies(block));
    KeyLatencies keys = key_latencies(panel_exe);
    deckgate.slider_stop();

    latency_rows("from idle", summarise(keys.from_idle), floor);
    latency_rows("while a key is held", summarise(keys.while_held), floor);
    cadence_rows(keys.cadence_line);
    share_row(keys.share_line);

    double off = idle_cpu_percent(panel_exe, L" --keys off");
    double on = idle_cpu_percent(panel_exe, L"");
    print_row(FigureRow("panel idle CPU with keys on", "% of a core", on, off, "the same panel with --keys off")
                  .target(1, 0.2, "<= floor + 0.2 % of a core"));
    return 0;
}
