// The keyboard as one more input source of the board: the sampler's thread
// reports held keys, and the panel's own thread turns them into cells and
// beams on the board, beside every browser's touches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "input_board.h"
#include "key_layout.h"
#include "keyboard_sampler.h"

class KeyboardSource {
public:
    // Runs a job on the panel's thread, from any thread.
    using PostToPanel = std::function<void(std::function<void()>)>;

    // Joins the board and starts sampling. Everything runs on the panel's
    // thread, where `post` sends the sampler's reports, except the sampler.
    KeyboardSource(PostToPanel post, InputBoard &board, const KeyLayout &layout);
    // Stops sampling and lets go of every cell and beam the keys held. On
    // the panel's thread.
    ~KeyboardSource();

    bool hooked() const { return sampler_->hooked(); }
    unsigned long hook_error() const { return sampler_->hook_error(); }
    SourceId source() const { return source_; }
    const wire::TouchState &touch() const { return touch_; }
    // How regularly the keys were sampled while held, for the summary.
    std::string cadence_summary() const;

private:
    void apply(const wire::TouchState &touch, int64_t sampled_at);

    PostToPanel post_;
    InputBoard &board_;
    KeyLayout layout_;
    SourceId source_;
    wire::TouchState touch_;
    // Sample to block written, in performance-counter ticks, for the most
    // recent changes: the panel's own share of a key's way to the game.
    static constexpr size_t KEPT = 1 << 14;
    std::array<int64_t, KEPT> latencies_{};
    size_t latency_count_ = 0;
    // Set to false before the sampler stops, so that no late report lands.
    std::shared_ptr<bool> alive_;
    std::unique_ptr<KeyboardSampler> sampler_;
};
