#include "keyboard_sampler.h"

#include <windows.h>

#include "performance_clock.h"
#include "periodic_timer.h"
#include "timer_resolution.h"

namespace {

// The hook runs on the sampler's thread, inside its message pump, so the
// sampler it reports to belongs to that thread alone.
thread_local KeyboardSampler *hooked_sampler;

// For this long after the hook saw a key change, the hook's view of that key
// stands and the key state is not asked: the hook runs before the system
// updates the key state, so a sample taken meanwhile could undo the change.
// The sampler also keeps sampling at full rate that long.
constexpr int64_t SETTLE_MS = 20;
// While hot the timer is periodic: a one-shot timer set again after each
// wake adds the wake-up's delay (under Wine about 0.4 ms) to every period,
// which gave 1.44 ms on average; a periodic one keeps 1 ms on average.
constexpr LONG HOT_PERIOD_MS = 1;

LRESULT CALLBACK watch_keys(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && hooked_sampler != nullptr) {
        const auto *event = reinterpret_cast<const KBDLLHOOKSTRUCT *>(data);
        if (event->vkCode < 256) {
            hooked_sampler->key_event(static_cast<int>(event->vkCode),
                                      message == WM_KEYDOWN || message == WM_SYSKEYDOWN);
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

KeyboardSampler::KeyboardSampler(const HeldKeys &bound, Listener listener)
    : bound_(bound), listener_(std::move(listener)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      timer_(periodic_timer::make_fine_timer())
{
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
    double ms_per_tick = 1e3 / static_cast<double>(performance_clock::ticks_per_second());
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
    settle_ = performance_clock::from_ms(SETTLE_MS);
    least_hold_ = performance_clock::from_ms(LEAST_HOLD.count());
    hooked_sampler = this;
    win32::unique_hook hook(SetWindowsHookExW(WH_KEYBOARD_LL, watch_keys, GetModuleHandleW(nullptr), 0));
    hooked_ = hook != nullptr;
    hook_error_ = hooked_ ? 0 : GetLastError();
    timer_resolution::fine_for_scope fine_resolution;
    // Presses from before the start are no news.
    for (int code = 1; code < 256; ++code) {
        if (bound_[code]) GetAsyncKeyState(code);
    }
    asked_since_hook_ = bound_;
    ready.set_value();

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
        // Only the timer and the idle check sample; the hook has reported
        // what it saw already.
        if (woke == WAIT_OBJECT_0 + 1 || woke == WAIT_TIMEOUT) sample();
        bool settling = last_key_event_ != 0 && performance_clock::now() - last_key_event_ < settle_;
        set_hot(!hooked_ || held_.any() || settling);
    }
    set_hot(false);
    hooked_sampler = nullptr;
}

void KeyboardSampler::key_event(int code, bool down)
{
    if (!bound_[code]) return;
    int64_t now = performance_clock::now();
    last_key_event_ = now;
    hook_seen_at_[code] = now;
    hook_down_.set(static_cast<size_t>(code), down);
    if (down) pressed_since_sample_.set(static_cast<size_t>(code));
    // The cadence counts gaps while a key is held, from the hook's report
    // on: not the idle wait before it.
    if (held_.none()) last_sample_ = now;
    HeldKeys held = held_;
    held.set(static_cast<size_t>(code), down || held_too_briefly(code, now));
    report(held, now);
    // The sampler goes hot on this wake, so a release held back above is
    // reported by the next sample.
}

bool KeyboardSampler::held_too_briefly(int code, int64_t now) const
{
    return held_[code] && now - reported_down_at_[code] < least_hold_;
}

void KeyboardSampler::sample()
{
    int64_t now = performance_clock::now();
    HeldKeys held;
    for (int code = 1; code < 256; ++code) {
        if (!bound_[code]) continue;
        bool down;
        if (hook_seen_at_[code] != 0 && now - hook_seen_at_[code] < settle_) {
            down = hook_down_[code];
            asked_since_hook_.reset(static_cast<size_t>(code));
        } else {
            // Down now, or pressed since the last look (bit 0, or the hook
            // saw it). On the first look after the hook's view stood, bit 0
            // tells of presses the hook has reported already.
            SHORT state_bits = asked_since_hook_[code] ? 0x8001 : static_cast<SHORT>(0x8000);
            asked_since_hook_.set(static_cast<size_t>(code));
            down = (GetAsyncKeyState(code) & state_bits) != 0 || pressed_since_sample_[code];
        }
        if (down || held_too_briefly(code, now)) held.set(code);
    }
    pressed_since_sample_.reset();
    if (held_.any() && last_sample_ != 0) {
        int64_t gap = now - last_sample_;
        held_time_ += gap;
        held_samples_++;
        if (gap > longest_gap_) longest_gap_ = gap;
    }
    last_sample_ = now;
    report(held, now);
}

void KeyboardSampler::report(const HeldKeys &held, int64_t now)
{
    if (held == held_) return;
    for (int code = 1; code < 256; ++code) {
        if (held[code] && !held_[code]) reported_down_at_[code] = now;
    }
    held_ = held;
    listener_(held_);
}

void KeyboardSampler::set_hot(bool hot)
{
    if (hot == hot_) return;
    hot_ = hot;
    if (hot) {
        periodic_timer::start_ticking(timer_.get(), HOT_PERIOD_MS);
    } else {
        CancelWaitableTimer(timer_.get());
    }
}
