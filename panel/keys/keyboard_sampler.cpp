#include "keyboard_sampler.h"

#include <windows.h>
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// The hook runs on the sampler's thread, inside its message pump, so these
// belong to that thread alone.
thread_local const HeldKeys *keys_to_watch;
thread_local HeldKeys keys_pressed_since_sample;
thread_local int64_t last_key_event;

// How long after a key event the sampler keeps sampling at full rate even
// though no key reads held: the hook runs before the system updates the key
// state, so a press may show only on a later sample.
constexpr int64_t SETTLE_MS = 20;
// While hot the timer is periodic: a one-shot timer set again after each
// wake adds the wake-up's delay (under Wine about 0.4 ms) to every period,
// which gave 1.44 ms on average; a periodic one keeps 1 ms on average.
constexpr LONG HOT_PERIOD_MS = 1;

int64_t ticks_now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t ticks_per_ms()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart / 1000;
}

LRESULT CALLBACK watch_keys(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && keys_to_watch != nullptr) {
        const auto *event = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        if (event->vkCode < 256 && (*keys_to_watch)[event->vkCode]) {
            if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) keys_pressed_since_sample.set(event->vkCode);
            last_key_event = ticks_now();
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

KeyboardSampler::KeyboardSampler(const HeldKeys &bound, Listener listener)
    : bound_(bound), listener_(std::move(listener)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    timer_.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (!timer_) timer_.reset(CreateWaitableTimerW(nullptr, FALSE, nullptr));
    if (!stop_ || !timer_) throw std::runtime_error("cannot create the keyboard sampler's event and timer");
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    started.wait();
}

KeyboardSampler::~KeyboardSampler()
{
    SetEvent(stop_.get());
    thread_.join();
}

KeyboardSampler::Cadence KeyboardSampler::cadence() const
{
    Cadence cadence;
    cadence.held_samples = held_samples_;
    double ms_per_tick = 1.0 / static_cast<double>(ticks_per_ms());
    cadence.longest_gap_ms = static_cast<double>(longest_gap_) * ms_per_tick;
    if (cadence.held_samples > 0) {
        cadence.mean_gap_ms = static_cast<double>(held_time_) * ms_per_tick / static_cast<double>(cadence.held_samples);
    }
    return cadence;
}

void KeyboardSampler::run(std::promise<void> &ready)
{
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, which the hook needs
    // A few microseconds of work a millisecond, on which every key waits.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    keys_to_watch = &bound_;
    win32::unique_hook hook(SetWindowsHookExW(WH_KEYBOARD_LL, watch_keys, GetModuleHandleW(nullptr), 0));
    hooked_ = hook != nullptr;
    hook_error_ = hooked_ ? 0 : GetLastError();
    // A plain timer ticks only as finely as the system's timer resolution.
    bool fine_timer_asked = timeBeginPeriod(1) == TIMERR_NOERROR;
    // Presses from before the start are no news.
    for (int code = 1; code < 256; ++code) {
        if (bound_[code]) GetAsyncKeyState(code);
    }
    ready.set_value();

    const int64_t settle = SETTLE_MS * ticks_per_ms();
    set_hot(!hooked_);
    HANDLE waits[] = {stop_.get(), timer_.get()};
    for (;;) {
        DWORD timeout = hot_ ? INFINITE : static_cast<DWORD>(IDLE_CHECK.count());
        DWORD woke = MsgWaitForMultipleObjectsEx(2, waits, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) break;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        sample();
        bool settling = last_key_event != 0 && ticks_now() - last_key_event < settle;
        set_hot(!hooked_ || held_.any() || settling);
    }
    set_hot(false);
    if (fine_timer_asked) timeEndPeriod(1);
    keys_to_watch = nullptr;
}

void KeyboardSampler::sample()
{
    HeldKeys held;
    for (int code = 1; code < 256; ++code) {
        // Down now, or pressed since the last look (bit 0, or the hook saw it).
        if (bound_[code] && ((GetAsyncKeyState(code) & 0x8001) != 0 || keys_pressed_since_sample[code])) {
            held.set(code);
        }
    }
    keys_pressed_since_sample.reset();
    int64_t now = ticks_now();
    if (held_.any() && last_sample_ != 0) {
        int64_t gap = now - last_sample_;
        held_time_ += gap;
        held_samples_++;
        if (gap > longest_gap_) longest_gap_ = gap;
    }
    last_sample_ = now;
    if (held != held_) {
        held_ = held;
        listener_(held_);
    }
}

void KeyboardSampler::set_hot(bool hot)
{
    if (hot == hot_) return;
    hot_ = hot;
    if (hot) {
        LARGE_INTEGER due;
        due.QuadPart = -10000LL * HOT_PERIOD_MS;  // relative, in 100 ns units
        SetWaitableTimer(timer_.get(), &due, HOT_PERIOD_MS, nullptr, nullptr, FALSE);
    } else {
        CancelWaitableTimer(timer_.get());
    }
}
