/*
 * Turns the sampler's key sets into touches on the board. On the sampler's thread each change is
 * mapped through the layout, written under this source's id and timed; a posted job then updates
 * touch_ and announces the change on the panel's thread.
 */
#include "keyboard_source.h"

#include <cstdio>

#include "held_keys.h"
#include "performance_clock.h"

KeyboardSource::KeyboardSource(PostToPanel post, InputBoard &board, const KeyLayout &layout)
    : post_(std::move(post)), board_(board), layout_(layout), source_(board.add_source()),
      alive_(std::make_shared<bool>(true))
{
    // A posted job may run after this object is gone; it then finds the flag expired or false and
    // leaves the members alone.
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
            latencies_.add(written_at - sampled_at);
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
    // Joins the sampler's thread, so no write for this source can follow its removal from the
    // board.
    sampler_.reset();
    board_.remove_source(source_);
}

std::string KeyboardSource::cadence_summary() const
{
    KeyboardSampler::Cadence cadence = sampler_->cadence();
    char line[160];
    std::snprintf(line, sizeof line,
                  "keys: %llu samples while a key was held, every %.3f ms on average, at most %.3f ms apart",
                  cadence.held_samples, cadence.mean_gap_ms, cadence.longest_gap_ms);
    std::string text = line;
    std::lock_guard hold(latency_lock_);
    if (latencies_.kept_count() == 0) return text;
    return text + "\n" + latencies_.summary("keys: report to block written", "changes");
}
