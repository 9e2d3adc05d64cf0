#include "input_board.h"

#include <windows.h>

#include <type_traits>
#include <vector>

#include "block_access.h"

InputBoard::InputBoard(shared_block &block) : block_(block) {}

void InputBoard::take_over()
{
    release_every_level(block_);
    written_ = ControlLevels{};
}

SourceId InputBoard::add_source()
{
    SourceId source = next_source_++;
    sources_.emplace(source, ControlLevels{});
    return source;
}

void InputBoard::remove_source(SourceId source)
{
    if (sources_.erase(source) != 0) {
        update();
    }
}

void InputBoard::set_touch(SourceId source, const wire::TouchState &touch)
{
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    ControlLevels &levels = found->second;
    levels.cells = touch.cells;
    levels.beams = touch.beams;
    levels.test = touch.test;
    levels.service = touch.service;
    update();
}

void InputBoard::put_card(SourceId source, const wire::Card &card)
{
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second.card = HeldCard{true, card.kind, card.id, ++card_order_};
    update();
}

void InputBoard::take_card(SourceId source)
{
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second.card = HeldCard{};
    update();
}

void InputBoard::release(SourceId source)
{
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second = ControlLevels{};
    update();
}

void InputBoard::insert_coin()
{
    store_block_byte(block_.coin_pending, 1);
}

void InputBoard::request_scan()
{
    store_block_byte(block_.card_scan_request, 1);
}

void InputBoard::restore_lost_levels()
{
    if (block_lost_levels(block_, written_)) {
        write_levels(block_, written_, ControlLevels{});
    }
}

ControlLevels InputBoard::levels_of(SourceId source) const
{
    auto found = sources_.find(source);
    return found == sources_.end() ? ControlLevels{} : found->second;
}

ControlLevels InputBoard::combined_except(SourceId source) const
{
    std::vector<const ControlLevels *> others;
    for (const auto &[id, levels] : sources_) {
        if (id != source) others.push_back(&levels);
    }
    return combine(others);
}

void InputBoard::update()
{
    std::vector<const ControlLevels *> all;
    all.reserve(sources_.size());
    for (const auto &[id, levels] : sources_) {
        all.push_back(&levels);
    }
    ControlLevels combined = combine(all);
    write_levels(block_, combined, written_);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    last_written_at_ = now.QuadPart;
    written_ = combined;
    if (on_change_) on_change_();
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
