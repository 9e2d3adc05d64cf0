#include "keyboard_source.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "held_keys.h"
#include "percentile.h"

KeyboardSource::KeyboardSource(PostToPanel post, InputBoard &board, const KeyLayout &layout)
    : post_(std::move(post)), board_(board), layout_(layout), source_(board.add_source()), alive_(std::make_shared<bool>(true))
{
    std::weak_ptr<bool> alive = alive_;
    sampler_ = std::make_unique<KeyboardSampler>(bound_keys(layout_), [this, alive](const HeldKeys &held) {
        wire::TouchState touch = touch_from_keys(layout_, held);
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        post_([this, alive, touch, sampled_at = now.QuadPart] {
            if (auto still = alive.lock(); still && *still) apply(touch, sampled_at);
        });
    });
}

KeyboardSource::~KeyboardSource()
{
    *alive_ = false;
    sampler_.reset();
    board_.remove_source(source_);
}

void KeyboardSource::apply(const wire::TouchState &touch, int64_t sampled_at)
{
    touch_ = touch;
    board_.set_touch(source_, touch);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    latencies_[latency_count_++ % KEPT] = now.QuadPart - sampled_at;
}

std::string KeyboardSource::cadence_summary() const
{
    KeyboardSampler::Cadence cadence = sampler_->cadence();
    char line[160];
    std::snprintf(line, sizeof line, "keys: %llu samples while a key was held, every %.3f ms on average, at most %.3f ms apart",
                  cadence.held_samples, cadence.mean_gap_ms, cadence.longest_gap_ms);
    std::string text = line;
    size_t count = std::min(latency_count_, KEPT);
    if (count == 0) return text;
    std::vector<int64_t> kept(latencies_.begin(), latencies_.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(kept.begin(), kept.end());
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto us = [&](int64_t ticks) { return static_cast<double>(ticks) * 1e6 / static_cast<double>(frequency.QuadPart); };
    std::snprintf(line, sizeof line, "keys: sample to block written median %.1f us, p99 %.1f us, max %.1f us over %zu changes",
                  us(nearest_rank(kept, 0.5)), us(nearest_rank(kept, 0.99)), us(kept.back()), count);
    return text + "\n" + line;
}
