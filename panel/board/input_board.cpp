#include "input_board.h"

#include "block_access.h"
#include "performance_clock.h"

#include <type_traits>
#include <vector>

InputBoard::InputBoard(shared_block &block) : block_(block) {}

void InputBoard::take_over()
{
    std::lock_guard hold(lock_);
    release_every_level(block_);
    wake_.signal();
    written_ = ControlLevels{};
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

void InputBoard::set_touch(SourceId source, const wire::TouchState &touch)
{
    set_touch_from_elsewhere(source, touch);
    announce_change();
}

void InputBoard::set_touch_from_elsewhere(SourceId source, const wire::TouchState &touch)
{
    std::lock_guard hold(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    ControlLevels &levels = found->second;
    levels.cells = touch.cells;
    levels.beams = touch.beams;
    levels.test = touch.test;
    levels.service = touch.service;
    write_combined();
}

void InputBoard::announce_change()
{
    if (on_change_) on_change_();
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
    std::lock_guard hold(lock_);
    store_block_byte(block_.coin_pending, 1);
    wake_.signal();
}

void InputBoard::request_scan()
{
    std::lock_guard hold(lock_);
    store_block_byte(block_.card_scan_request, 1);
    wake_.signal();
}

void InputBoard::restore_lost_levels()
{
    std::lock_guard hold(lock_);
    if (block_lost_levels(block_, written_)) {
        write_levels(block_, written_, ControlLevels{});
        wake_.signal();
    }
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
    write_combined();
    hold.unlock();
    announce_change();
}

void InputBoard::write_combined()
{
    std::vector<const ControlLevels *> all;
    all.reserve(sources_.size());
    for (const auto &[id, levels] : sources_) {
        all.push_back(&levels);
    }
    ControlLevels combined = combine(all);
    write_levels(block_, combined, written_);
    last_written_at_ = performance_clock::now();
    bool changed = combined != written_;
    written_ = combined;
    if (changed) wake_.signal();
}

FrameOutcome apply_page_frame(InputBoard &board, SourceId source, std::span<const uint8_t> frame)
{
    FrameOutcome outcome;
    std::visit(
        [&](const auto &message) {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, wire::TouchState>) {
                board.set_touch(source, message);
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
