// The controllers that have joined: the slots --controllers allows, and
// what goes to every page at once (the LEDs, which inputs are active).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "input_board.h"
#include "wire_format.h"

class ControllerSession;

class ControllerRoom {
public:
    explicit ControllerRoom(unsigned limit) : limit_(limit) {}

    // Takes a slot; false when all are taken or the panel stops. A
    // controller silent past the heartbeat time-out holds nothing and gives
    // its slot to a new one: most often the same page, connected anew after
    // an outage while its old connection waits out TCP's back-off.
    bool join(const std::shared_ptr<ControllerSession> &controller);
    // Gives the slot back; `why` goes to the console.
    void leave(ControllerSession *controller, const std::string &why);
    size_t count() const { return controllers_.size(); }
    unsigned limit() const { return limit_; }
    // Called with each controller that joins, after it joined.
    void on_join(std::function<void(ControllerSession &)> listener) { on_join_ = std::move(listener); }

    void send_leds(const std::array<uint8_t, LED_BYTES> &leds);
    // Tells every page, and every page that joins later, which inputs are active.
    void show_inputs(const std::array<uint8_t, wire::INPUTS_SIZE> &frame);
    // A page's frame came: the panel is awake for it anyway.
    void frame_arrived()
    {
        if (on_frame_) on_frame_();
    }
    void on_frame(std::function<void()> listener) { on_frame_ = std::move(listener); }
    // Closes every controller; later ones may join (a new pairing code).
    void drop_all(wire::CloseCode code, const std::string &reason);
    // Closes every controller and takes no more.
    void close_all(wire::CloseCode code, const std::string &reason);

private:
    unsigned limit_;
    bool closed_ = false;
    std::set<std::shared_ptr<ControllerSession>> controllers_;
    std::array<uint8_t, wire::INPUTS_SIZE> last_inputs_{};
    std::function<void(ControllerSession &)> on_join_;
    std::function<void()> on_frame_;

    // Calls `visit` with each controller in a copy of the set, which a
    // controller that closes leaves meanwhile.
    void each_controller(const std::function<void(ControllerSession &)> &visit) const;
};
