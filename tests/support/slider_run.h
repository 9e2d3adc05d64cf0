// Runs deckgate's slider thread for the tests of its ways of waiting: counts
// its calls, stops it from outside and from inside its own callback, and
// checks that no call follows a stop and that no handle stays open.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "deckgate_host.h"

// Calls of counting_slider_callback since the last load or reset.
extern std::atomic<int> slider_calls;

// The slider callback that only counts.
void counting_slider_callback(const uint8_t *);

// Initialises deckgate, then starts and stops the slider once: what a first
// start sets up once in the process (the runtime's thread support) is no leak.
void load_slider(DeckgateHost &deckgate);

// Waits up to 10 s for `count` calls.
bool wait_for_slider_calls(int count);

// Runs the slider for 20 calls and stops it; then once more, stopped from
// inside its fifth call and cleaned up by the next stop. `closes` names what
// each stop must close ("the thread and its timer"); `after_stop` runs right
// after the first stop, for checks of its own.
void check_both_slider_stops(DeckgateHost &deckgate, const char *closes,
                             const std::function<void()> &after_stop = nullptr);
