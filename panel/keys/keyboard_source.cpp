#include "keyboard_source.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "held_keys.h"
#include "percentile.h"
#include "performance_clock.h"

KeyboardSource::KeyboardSource(PostToPanel post, InputBoard &board, const KeyLayout &layout)
    : post_(std::move(post)), board_(board), layout_(layout), source_(board.add_source()), alive_(std::make_shared<bool>(true))
{
    std::weak_ptr<bool> alive = alive_;
    // The block is written on the sampler's thread, at once; only the news
    // of the change goes to the panel's thread.
    sampler_ = std::make_unique<KeyboardSampler>(bound_keys(layout_), [this, alive](const HeldKeys &held) {
        int64_t sampled_at = performance_clock::now();
        wire::TouchState touch = touch_from_keys(layout_, held);
        board_.set_touch_from_elsewhere(source_, touch);
        int64_t written_at = performance_clock::now();
        {
            std::lock_guard hold(latency_lock_);
            latencies_[latency_count_++ % KEPT] = written_at - sampled_at;
        }
        post_([this, alive, touch] {
            if (auto still = alive.lock(); still && *still) {
                touch_ = touch;
                board_.announce_change();
            }
        });
    });
}

KeyboardSource::~KeyboardSource()
{
    *alive_ = false;
    sampler_.reset();
    board_.remove_source(source_);
}

std::string KeyboardSource::cadence_summary() const
{
    KeyboardSampler::Cadence cadence = sampler_->cadence();
    char line[160];
    std::snprintf(line, sizeof line, "keys: %llu samples while a key was held, every %.3f ms on average, at most %.3f ms apart",
                  cadence.held_samples, cadence.mean_gap_ms, cadence.longest_gap_ms);
    std::string text = line;
    std::vector<int64_t> kept;
    {
        std::lock_guard hold(latency_lock_);
        size_t count = std::min(latency_count_, KEPT);
        kept.assign(latencies_.begin(), latencies_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    size_t count = kept.size();
    if (count == 0) return text;
    std::sort(kept.begin(), kept.end());
    auto us = [](int64_t ticks) { return performance_clock::to_us(ticks); };
    std::snprintf(line, sizeof line, "keys: sample to block written median %.1f us, p99 %.1f us, max %.1f us over %zu changes",
                  us(nearest_rank(kept, 0.5)), us(nearest_rank(kept, 0.99)), us(kept.back()), count);
    return text + "\n" + line;
}
