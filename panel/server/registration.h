// A place in one of the server's registries (open connections, strangers),
// held for as long as the token lives: a session holds its tokens as
// members, so it cannot leave a registry by forgetting to.
#pragma once

#include <functional>
#include <utility>

class Registration {
public:
    Registration() = default;
    explicit Registration(std::function<void()> leave) : leave_(std::move(leave)) {}
    Registration(Registration &&other) noexcept : leave_(std::exchange(other.leave_, nullptr)) {}
    Registration &operator=(Registration &&other) noexcept
    {
        if (this != &other) {
            end();
            leave_ = std::exchange(other.leave_, nullptr);
        }
        return *this;
    }
    Registration(const Registration &) = delete;
    Registration &operator=(const Registration &) = delete;
    ~Registration() { end(); }

    // Leaves the registry now rather than at destruction; then does nothing.
    void end()
    {
        if (auto leave = std::exchange(leave_, nullptr)) leave();
    }
    bool active() const { return static_cast<bool>(leave_); }

private:
    std::function<void()> leave_;
};
