/*
 * Keeps the set of joined controllers within the limit and passes LEDs, inputs and closings on to
 * all of them. Sessions enter through join and take themselves out through leave, often from
 * inside a close the room itself began, so the loops over them run on a copy.
 */
#include "controller_room.h"

#include <algorithm>
#include <vector>

#include "console_output.h"
#include "controller_session.h"

bool ControllerRoom::join(const std::shared_ptr<ControllerSession> &controller)
{
    if (closed_) {
        return false;
    }
    if (controllers_.size() >= limit_) {
        auto silent =
            std::find_if(controllers_.begin(), controllers_.end(), [](const auto &joined) { return joined->silent(); });
        if (silent == controllers_.end()) {
            return false;
        }
        // Held: closing takes it out of the set.
        std::shared_ptr<ControllerSession> replaced = *silent;
        // close calls leave before it returns, which erases the entry: the slot is free for the
        // insert below, and `silent` no longer points to anything.
        replaced->close(wire::CloseCode::silent, "silent: its place went to a new controller");
    }
    controllers_.insert(controller);
    // The array starts zeroed, so a first byte of 0 means no inputs have been shown yet.
    if (last_inputs_[0] != 0) controller->send_inputs(last_inputs_);
    if (on_join_) on_join_(*controller);
    return true;
}

void ControllerRoom::leave(ControllerSession *controller, const std::string &why)
{
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        if (it->get() == controller) {
            // Logged before the erase, which may drop the last reference to the controller; hence
            // the count less one.
            say("controller from " + controller->peer() + " left: " + why + " (" +
                std::to_string(controllers_.size() - 1) + " connected)");
            controllers_.erase(it);
            return;
        }
    }
}

void ControllerRoom::each_controller(const std::function<void(ControllerSession &)> &visit) const
{
    std::vector<std::shared_ptr<ControllerSession>> controllers(controllers_.begin(), controllers_.end());
    for (const auto &controller : controllers)
        visit(*controller);
}

void ControllerRoom::send_leds(const std::array<uint8_t, LED_BYTES> &leds)
{
    each_controller([&leds](ControllerSession &controller) { controller.send_leds(leds); });
}

void ControllerRoom::show_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame)
{
    if (frame == last_inputs_) return;
    last_inputs_ = frame;
    each_controller([&frame](ControllerSession &controller) { controller.send_inputs(frame); });
}

void ControllerRoom::drop_all(wire::CloseCode code, const std::string &reason)
{
    each_controller([&](ControllerSession &controller) { controller.close(code, reason); });
}

void ControllerRoom::close_all(wire::CloseCode code, const std::string &reason)
{
    // Set before the closing starts, so that no join can slip in after it.
    closed_ = true;
    drop_all(code, reason);
}
