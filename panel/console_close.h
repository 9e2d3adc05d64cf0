// Closing the console window, logging off or shutting down ends the panel
// as soon as its console handler returns, and none of its stop path runs.
// This handler lets go of every input before it returns: it runs the
// panel's stop on the thread that owns the board and waits for it, and
// should that thread not answer in time, releases the block's levels itself
// (the panel's threads: server/panel_server.h). Ctrl+C and Ctrl+Break it
// leaves to the ordinary stop.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "shared_block.h"

class ConsoleCloseGuard {
public:
    using Job = std::function<void()>;
    static constexpr std::chrono::milliseconds STOP_WAIT{2000};

    // `run_on_board_thread` queues a job on the thread that owns the board;
    // `stop` is the panel's stop, which releases everything, run there.
    // One guard at a time; installed after every other console handler, so
    // that it is asked first.
    ConsoleCloseGuard(std::function<void(Job)> run_on_board_thread, Job stop, shared_block &block);
    ~ConsoleCloseGuard();
    ConsoleCloseGuard(const ConsoleCloseGuard &) = delete;
    ConsoleCloseGuard &operator=(const ConsoleCloseGuard &) = delete;

    // The console handler: TRUE, with everything released, for the close,
    // log-off and shut-down events; FALSE for the others.
    static BOOL WINAPI handle(DWORD event);
};
