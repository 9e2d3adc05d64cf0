/*
 * Carries sampled keys to the input board: the sampler's callback turns held keys into a touch
 * state and posts it to io_, where apply() stores it and passes it to the board under source_.
 */
#include "keyboard_source.h"

#include <cstdio>

#include "held_keys.h"

KeyboardSource::KeyboardSource(net::io_context &io, InputBoard &board, const KeyLayout &layout)
    : io_(io), board_(board), layout_(layout), source_(board.add_source()), alive_(std::make_shared<bool>(true))
{
    // A posted handler may run after this object is gone; the weak pointer then fails to lock and
    // apply() is not called.
    std::weak_ptr<bool> alive = alive_;
    sampler_ = std::make_unique<KeyboardSampler>(bound_keys(layout_), [this, alive](const HeldKeys &held) {
        wire::TouchState touch = touch_from_keys(layout_, held);
        net::post(io_, [this, alive, touch] {
            if (auto still = alive.lock(); still && *still) apply(touch);
        });
    });
}

KeyboardSource::~KeyboardSource()
{
    *alive_ = false;
    // The sampler's callback uses this object, so the sampler is destroyed while the members it
    // reads still exist.
    sampler_.reset();
    board_.remove_source(source_);
}

void KeyboardSource::apply(const wire::TouchState &touch)
{
    touch_ = touch;
    board_.set_touch(source_, touch);
}

std::string KeyboardSource::cadence_summary() const
{
    KeyboardSampler::Cadence cadence = sampler_->cadence();
    char line[160];
    std::snprintf(line, sizeof line, "keys: %llu samples while a key was held, every %.3f ms on average, at most %.3f ms apart",
                  cadence.held_samples, cadence.mean_gap_ms, cadence.longest_gap_ms);
    return line;
}
