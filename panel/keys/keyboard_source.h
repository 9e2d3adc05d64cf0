// The keyboard as one more input source of the board: the sampler's thread
// turns held keys into cells and beams and writes them on the board itself,
// beside every browser's touches, then tells the panel's own thread (the
// panel's threads: panel_server.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "input_board.h"
#include "key_layout.h"
#include "latency_ring.h"
#include "keyboard_sampler.h"

class KeyboardSource {
public:
    // Runs a job on the panel's thread, from any thread.
    using PostToPanel = std::function<void(std::function<void()>)>;

    // Joins the board and starts sampling. Everything runs on the panel's
    // thread, where `post` sends the news of each change, except the
    // sampler and its writes to the board.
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
    PostToPanel post_;
    InputBoard &board_;
    KeyLayout layout_;
    SourceId source_;
    wire::TouchState touch_;
    // Report to block written, in performance-counter ticks, for the most
    // recent changes: the panel's own share of a key's way to the game.
    // Written on the sampler's thread, read for the summary on the panel's.
    mutable std::mutex latency_lock_;
    LatencyRing latencies_{1 << 14};
    // Set to false before the sampler stops, so that no late report lands.
    std::shared_ptr<bool> alive_;
    std::unique_ptr<KeyboardSampler> sampler_;
};
