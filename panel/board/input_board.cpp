#include "input_board.h"

#include <type_traits>
#include <vector>

#include "performance_clock.h"

InputBoard::InputBoard(shared_block &block, Clock clock)
    : block_(block), clock_(std::move(clock)), coins_(block.coin_pending), scans_(block.card_scan_request)
{
}

InputBoard::~InputBoard()
{
    flush();
}

void InputBoard::flush()
{
    std::lock_guard hold(lock_);
    pacer_.finish();
    if (pacer_.shown() != written_) write_shown();
}

void InputBoard::take_over()
{
    std::lock_guard hold(lock_);
    release_every_level(block_);
    wake_.signal();
    written_ = ControlLevels{};
    pacer_ = LevelPacer{};
}

SourceId InputBoard::add_source()
{
    std::lock_guard hold(lock_);
    SourceId source = next_source_++;
    sources_.emplace(source, ControlLevels{});
    return source;
}

void InputBoard::remove_source(SourceId source)
{
    std::unique_lock hold(lock_);
    if (sources_.erase(source) != 0) {
        update(hold);
    }
}

bool InputBoard::set_touch(SourceId source, const wire::TouchState &touch)
{
    if (!set_touch_from_elsewhere(source, touch)) return false;
    announce_change();
    return true;
}

bool InputBoard::set_touch_from_elsewhere(SourceId source, const wire::TouchState &touch)
{
    std::lock_guard hold(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) return false;
    ControlLevels &levels = found->second;
    if (levels.cells == touch.cells && levels.beams == touch.beams && levels.test == touch.test &&
        levels.service == touch.service) {
        return false;
    }
    levels.cells = touch.cells;
    levels.beams = touch.beams;
    levels.test = touch.test;
    levels.service = touch.service;
    want_combined();
    return true;
}

void InputBoard::announce_change()
{
    if (on_change_) on_change_();
    tell_due();
}

void InputBoard::put_card(SourceId source, const wire::Card &card)
{
    std::unique_lock hold(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second.card = HeldCard{true, card.kind, card.id, ++card_order_};
    update(hold);
}

void InputBoard::take_card(SourceId source)
{
    std::unique_lock hold(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second.card = HeldCard{};
    update(hold);
}

void InputBoard::release(SourceId source)
{
    std::unique_lock hold(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second = ControlLevels{};
    update(hold);
}

void InputBoard::insert_coin()
{
    {
        std::lock_guard hold(lock_);
        coins_.add(clock_());
    }
    tell_due();
}

void InputBoard::request_scan()
{
    {
        std::lock_guard hold(lock_);
        scans_.add(clock_());
    }
    tell_due();
}

void InputBoard::settle()
{
    std::unique_lock hold(lock_);
    BoardClock::time_point now = clock_();
    pacer_.advance(now);
    bool changed = pacer_.shown() != written_;
    if (changed) write_shown();
    unsigned withdrawn_coins = coins_.advance(now), withdrawn_scans = scans_.advance(now);
    hold.unlock();
    if (changed && on_change_) on_change_();
    for (auto [withdrawn, what] : {std::pair{withdrawn_coins, "coin"}, std::pair{withdrawn_scans, "scan request"}}) {
        if (withdrawn != 0 && on_notice_) {
            on_notice_(std::string("the game took no ") + what + " for " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ONE_SHOT_WITHDRAW_AFTER).count()) +
                       " s: withdrew " + std::to_string(withdrawn) + " " + what + (withdrawn == 1 ? "" : "s") +
                       " (is the game running, in the panel's Wine prefix?)");
        }
    }
    tell_due();
}

void InputBoard::tell_due()
{
    if (!on_due_) return;
    std::optional<BoardClock::time_point> due;
    {
        std::lock_guard hold(lock_);
        due = pacer_.next_due();
        for (const OneShotQueue *queue : {&coins_, &scans_}) {
            std::optional<BoardClock::time_point> at = queue->next_due();
            if (at && (!due || *at < *due)) due = at;
        }
    }
    if (due) on_due_(*due);
}

void InputBoard::restore_lost_levels()
{
    std::lock_guard hold(lock_);
    if (block_lost_levels(block_, written_)) {
        write_levels(block_, written_, ControlLevels{});
        wake_.signal();
    }
}

unsigned InputBoard::coins_owed() const
{
    std::lock_guard hold(lock_);
    return coins_.owed();
}

ControlLevels InputBoard::combined() const
{
    std::lock_guard hold(lock_);
    return written_;
}

size_t InputBoard::source_count() const
{
    std::lock_guard hold(lock_);
    return sources_.size();
}

int64_t InputBoard::last_written_at() const
{
    std::lock_guard hold(lock_);
    return last_written_at_;
}

ControlLevels InputBoard::levels_of(SourceId source) const
{
    std::lock_guard hold(lock_);
    auto found = sources_.find(source);
    return found == sources_.end() ? ControlLevels{} : found->second;
}

ControlLevels InputBoard::combined_except(SourceId source) const
{
    std::lock_guard hold(lock_);
    std::vector<const ControlLevels *> others;
    for (const auto &[id, levels] : sources_) {
        if (id != source) others.push_back(&levels);
    }
    return combine(others);
}

void InputBoard::update(std::unique_lock<std::mutex> &hold)
{
    want_combined();
    hold.unlock();
    announce_change();
}

void InputBoard::want_combined()
{
    std::vector<const ControlLevels *> all;
    all.reserve(sources_.size());
    for (const auto &[id, levels] : sources_) {
        all.push_back(&levels);
    }
    pacer_.want(combine(all), clock_());
    write_shown();
}

void InputBoard::write_shown()
{
    write_levels(block_, pacer_.shown(), written_);
    last_written_at_ = performance_clock::now();
    bool changed = pacer_.shown() != written_;
    written_ = pacer_.shown();
    if (changed) wake_.signal();
}

FrameOutcome apply_page_frame(InputBoard &board, SourceId source, std::span<const uint8_t> frame)
{
    FrameOutcome outcome;
    std::visit(
        [&](const auto &message) {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, wire::TouchState>) {
                if (!board.set_touch(source, message)) outcome.kind = FrameOutcome::repeated;
            } else if constexpr (std::is_same_v<Message, wire::Coin>) {
                board.insert_coin();
            } else if constexpr (std::is_same_v<Message, wire::Card>) {
                board.put_card(source, message);
            } else if constexpr (std::is_same_v<Message, wire::CardOff>) {
                board.take_card(source);
            } else if constexpr (std::is_same_v<Message, wire::Scan>) {
                board.request_scan();
            } else if constexpr (std::is_same_v<Message, wire::Release>) {
                board.release(source);
            } else if constexpr (std::is_same_v<Message, wire::Heartbeat>) {
                outcome.kind = FrameOutcome::heartbeat_received;
                outcome.heartbeat = message;
            } else if constexpr (std::is_same_v<Message, wire::Unknown>) {
                outcome.kind = FrameOutcome::unknown_type;
            } else {
                static_assert(std::is_same_v<Message, wire::Malformed>);
                outcome.kind = FrameOutcome::malformed;
                outcome.close_reason = message.reason;
            }
        },
        wire::decode(frame));
    return outcome;
}
