#include "input_board.h"

#include <windows.h>

#include <type_traits>
#include <vector>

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
    pacer_.finish();
    if (pacer_.shown() != written_) write_shown();
}

void InputBoard::take_over()
{
    release_every_level(block_);
    written_ = ControlLevels{};
    pacer_ = LevelPacer{};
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

bool InputBoard::set_touch(SourceId source, const wire::TouchState &touch)
{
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
    update();
    return true;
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
    coins_.add(clock_());
    tell_due();
}

void InputBoard::request_scan()
{
    scans_.add(clock_());
    tell_due();
}

void InputBoard::settle()
{
    BoardClock::time_point now = clock_();
    pacer_.advance(now);
    if (pacer_.shown() != written_) {
        write_shown();
        if (on_change_) on_change_();
    }
    for (auto [queue, what] : {std::pair{&coins_, "coin"}, std::pair{&scans_, "scan request"}}) {
        unsigned withdrawn = queue->advance(now);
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
    std::optional<BoardClock::time_point> due = pacer_.next_due();
    for (const OneShotQueue *queue : {&coins_, &scans_}) {
        std::optional<BoardClock::time_point> at = queue->next_due();
        if (at && (!due || *at < *due)) due = at;
    }
    if (due) on_due_(*due);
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
    pacer_.want(combine(all), clock_());
    write_shown();
    if (on_change_) on_change_();
    tell_due();
}

void InputBoard::write_shown()
{
    write_levels(block_, pacer_.shown(), written_);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    last_written_at_ = now.QuadPart;
    written_ = pacer_.shown();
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
