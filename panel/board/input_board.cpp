#include "input_board.h"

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
    std::lock_guard hold(lock_);
    for (auto &[id, source] : sources_)
        source.pacer.finish();
    write_shown();
}

void InputBoard::take_over()
{
    std::lock_guard hold(lock_);
    release_every_level(block_);
    wake_.signal();
    written_ = ControlLevels{};
    for (auto &[id, source] : sources_)
        source.pacer = LevelPacer{};
}

SourceId InputBoard::add_source()
{
    std::lock_guard hold(lock_);
    SourceId source = next_source_++;
    sources_.emplace(source, Source{});
    return source;
}

void InputBoard::remove_source(SourceId source)
{
    {
        std::lock_guard hold(lock_);
        if (sources_.erase(source) == 0) return;
        write_shown();
    }
    announce_change();
}

Withdrawn InputBoard::withdraw_one_shots(SourceId source)
{
    Withdrawn withdrawn;
    {
        std::lock_guard hold(lock_);
        withdrawn.coins = coins_.withdraw(source);
        withdrawn.scans = scans_.withdraw(source);
    }
    tell_due();
    return withdrawn;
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
    ControlLevels &levels = found->second.held;
    if (levels.cells == touch.cells && levels.beams == touch.beams && levels.test == touch.test &&
        levels.service == touch.service) {
        return false;
    }
    levels.cells = touch.cells;
    levels.beams = touch.beams;
    levels.test = touch.test;
    levels.service = touch.service;
    pace(found->second);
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
    found->second.held.card = HeldCard{true, card.kind, card.id, ++card_order_};
    update(found->second, hold);
}

void InputBoard::take_card(SourceId source)
{
    std::unique_lock hold(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) return;
    found->second.held.card = HeldCard{};
    update(found->second, hold);
}

void InputBoard::release(SourceId source)
{
    {
        std::lock_guard hold(lock_);
        auto found = sources_.find(source);
        if (found == sources_.end()) return;
        found->second.held = ControlLevels{};
        found->second.pacer.let_go(clock_());
        write_shown();
    }
    announce_change();
}

void InputBoard::insert_coin(SourceId source)
{
    {
        std::lock_guard hold(lock_);
        coins_.add(source, clock_());
    }
    tell_due();
}

void InputBoard::request_scan(SourceId source)
{
    {
        std::lock_guard hold(lock_);
        scans_.add(source, clock_());
    }
    tell_due();
}

void InputBoard::settle()
{
    std::unique_lock hold(lock_);
    BoardClock::time_point now = clock_();
    for (auto &[id, source] : sources_)
        source.pacer.advance(now);
    ControlLevels before = written_;
    write_shown();
    bool changed = written_ != before;
    unsigned withdrawn_coins = coins_.advance(now), withdrawn_scans = scans_.advance(now);
    hold.unlock();
    if (changed && on_change_) on_change_();
    for (auto [withdrawn, what] : {std::pair{withdrawn_coins, "coin"}, std::pair{withdrawn_scans, "scan request"}}) {
        if (withdrawn != 0 && on_notice_) {
            on_notice_(
                std::string("the game took no ") + what + " for " +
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
    auto take = [&due](std::optional<BoardClock::time_point> at) {
        if (at && (!due || *at < *due)) due = at;
    };
    {
        std::lock_guard hold(lock_);
        for (const auto &[id, source] : sources_)
            take(source.pacer.next_due());
        take(coins_.next_due());
        take(scans_.next_due());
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

BoardClock::time_point InputBoard::last_written_at() const
{
    std::lock_guard hold(lock_);
    return last_written_at_;
}

ControlLevels InputBoard::levels_of(SourceId source) const
{
    std::lock_guard hold(lock_);
    auto found = sources_.find(source);
    return found == sources_.end() ? ControlLevels{} : found->second.held;
}

ControlLevels InputBoard::combined_except(SourceId source) const
{
    std::lock_guard hold(lock_);
    std::vector<const ControlLevels *> others;
    for (const auto &[id, each] : sources_) {
        if (id != source) others.push_back(&each.held);
    }
    return combine(others);
}

void InputBoard::update(Source &source, std::unique_lock<std::mutex> &hold)
{
    pace(source);
    hold.unlock();
    announce_change();
}

void InputBoard::pace(Source &source)
{
    source.pacer.want(source.held, clock_());
    write_shown();
}

void InputBoard::write_shown()
{
    std::vector<const ControlLevels *> shown;
    shown.reserve(sources_.size());
    for (const auto &[id, source] : sources_)
        shown.push_back(&source.pacer.shown());
    ControlLevels combined = combine(shown);
    if (combined == written_) return;
    write_levels(block_, combined, written_);
    last_written_at_ = clock_();
    written_ = combined;
    wake_.signal();
}

FrameOutcome apply_page_frame(InputBoard &board, SourceId source, std::span<const uint8_t> frame)
{
    return apply_page_message(board, source, wire::decode(frame));
}

FrameOutcome apply_page_message(InputBoard &board, SourceId source, const wire::Decoded &decoded)
{
    FrameOutcome outcome;
    std::visit(
        [&](const auto &message) {
            using Message = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Message, wire::TouchState>) {
                if (!board.set_touch(source, message)) outcome.kind = FrameOutcome::repeated;
            } else if constexpr (std::is_same_v<Message, wire::Coin>) {
                board.insert_coin(source);
            } else if constexpr (std::is_same_v<Message, wire::Card>) {
                board.put_card(source, message);
            } else if constexpr (std::is_same_v<Message, wire::CardOff>) {
                board.take_card(source);
            } else if constexpr (std::is_same_v<Message, wire::Scan>) {
                board.request_scan(source);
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
        decoded);
    return outcome;
}
