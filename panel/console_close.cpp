#include "console_close.h"

#include <future>
#include <memory>

#include "console_output.h"
#include "control_levels.h"

namespace {

struct Installed {
    std::function<void(ConsoleCloseGuard::Job)> run_on_board_thread;
    ConsoleCloseGuard::Job stop;
    shared_block *block;
};
std::unique_ptr<Installed> installed;

const char *event_name(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT:
        return "the console window is closing";
    case CTRL_LOGOFF_EVENT:
        return "the user is logging off";
    case CTRL_SHUTDOWN_EVENT:
        return "Windows is shutting down";
    default:
        return nullptr;
    }
}

}  // namespace

ConsoleCloseGuard::ConsoleCloseGuard(std::function<void(Job)> run_on_board_thread, Job stop, shared_block &block)
{
    installed = std::make_unique<Installed>(Installed{std::move(run_on_board_thread), std::move(stop), &block});
    // Registered only once `installed` is filled, since an event may arrive at once.
    SetConsoleCtrlHandler(handle, TRUE);
}

ConsoleCloseGuard::~ConsoleCloseGuard()
{
    SetConsoleCtrlHandler(handle, FALSE);
    installed.reset();
}

BOOL WINAPI ConsoleCloseGuard::handle(DWORD event)
{
    const char *why = event_name(event);
    if (why == nullptr || installed == nullptr) {
        return FALSE;
    }
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    // The job may still run after the wait below has timed out, so it holds its own copy of the
    // stop and a share of the promise.
    installed->run_on_board_thread([stop = installed->stop, stopped] {
        stop();
        stopped->set_value();
    });
    if (done.wait_for(STOP_WAIT) == std::future_status::ready) {
        say(std::string(why) + ": stopped, everything the controllers and keys held was released");
    } else {
        release_every_level(*installed->block);
        say(std::string(why) + ": the panel did not stop in time; every input in the block was released");
    }
    return TRUE;
}
