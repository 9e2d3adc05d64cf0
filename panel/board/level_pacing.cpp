#include "level_pacing.h"

namespace {

constexpr size_t FIRST_BEAM = CELL_COUNT;
constexpr size_t TEST_LANE = CELL_COUNT + BEAM_COUNT;
constexpr size_t SERVICE_LANE = TEST_LANE + 1;

uint8_t level_of(const ControlLevels &levels, size_t lane)
{
    if (lane < FIRST_BEAM) return levels.cells[lane];
    if (lane < TEST_LANE) return levels.beams[lane - FIRST_BEAM] ? 1 : 0;
    return (lane == TEST_LANE ? levels.test : levels.service) ? 1 : 0;
}

void set_level(ControlLevels &levels, size_t lane, uint8_t value)
{
    if (lane < FIRST_BEAM) {
        levels.cells[lane] = value;
    } else if (lane < TEST_LANE) {
        levels.beams[lane - FIRST_BEAM] = value != 0;
    } else if (lane == TEST_LANE) {
        levels.test = value != 0;
    } else {
        levels.service = value != 0;
    }
}

BoardClock::duration minimum_of(size_t lane)
{
    return lane < FIRST_BEAM ? BoardClock::duration(CELL_MIN_LEVEL) : BoardClock::duration(BUTTON_MIN_LEVEL);
}

size_t most_waiting_of(size_t lane)
{
    return lane < FIRST_BEAM ? CELL_WAITING_CHANGES : BUTTON_WAITING_CHANGES;
}

bool on(uint8_t level)
{
    return level != 0;
}

}  // namespace

void LevelPacer::want(const ControlLevels &levels, BoardClock::time_point now)
{
    for (size_t lane = 0; lane < LANES; ++lane) {
        Lane &state = lanes_[lane];
        uint8_t wanted = level_of(levels, lane);
        uint8_t last = state.waiting.empty() ? level_of(shown_, lane) : state.waiting.back();
        if (wanted == last) continue;
        if (on(wanted) == on(last)) {
            // Only the pressure changed: no press or release to keep apart.
            if (state.waiting.empty()) {
                set_level(shown_, lane, wanted);
            } else {
                state.waiting.back() = wanted;
            }
            continue;
        }
        if (state.waiting.empty() && now - state.since >= minimum_of(lane)) {
            set_level(shown_, lane, wanted);
            state.since = now;
            continue;
        }
        if (state.waiting.count >= most_waiting_of(lane)) {
            // Dropping the newest waiting level leaves the one before it, on
            // or off like `wanted`: the tap between them is the one lost, and
            // the newest state still comes within the bound.
            state.waiting.pop_back();
            if (state.waiting.empty()) {
                set_level(shown_, lane, wanted);
            } else {
                state.waiting.back() = wanted;
            }
            continue;
        }
        state.waiting.push_back(wanted);
    }
    shown_.card = levels.card;
}

void LevelPacer::advance(BoardClock::time_point now)
{
    for (size_t lane = 0; lane < LANES; ++lane) {
        Lane &state = lanes_[lane];
        if (state.waiting.empty() || now - state.since < minimum_of(lane)) continue;
        set_level(shown_, lane, state.waiting.front());
        state.waiting.pop_front();
        state.since = now;
    }
}

std::optional<BoardClock::time_point> LevelPacer::next_due() const
{
    std::optional<BoardClock::time_point> due;
    for (size_t lane = 0; lane < LANES; ++lane) {
        const Lane &state = lanes_[lane];
        if (state.waiting.empty()) continue;
        BoardClock::time_point at = state.since + minimum_of(lane);
        if (!due || at < *due) due = at;
    }
    return due;
}

void LevelPacer::finish()
{
    for (size_t lane = 0; lane < LANES; ++lane) {
        Lane &state = lanes_[lane];
        if (state.waiting.empty()) continue;
        set_level(shown_, lane, state.waiting.back());
        state.waiting.clear();
    }
}

void LevelPacer::let_go(BoardClock::time_point now)
{
    for (size_t lane = 0; lane < LANES; ++lane) {
        Lane &state = lanes_[lane];
        state.waiting.clear();
        if (on(level_of(shown_, lane))) state.since = now;
        set_level(shown_, lane, 0);
    }
    shown_.card = HeldCard{};
}
