/*
 * Claims a named file mapping for this panel, or reads from it which other panel holds the claim.
 * The constructor settles the outcome; the winner calls publish_port later, which ends the wait of
 * a panel started meanwhile.
 */
#include "running_panel.h"

#include <thread>

#include "performance_clock.h"

namespace {

// Swaps 0 for 0, so the value stays as it is and comes back in one atomic read.
LONG read_value(LONG &value)
{
    return InterlockedCompareExchange(&value, 0, 0);
}

}  // namespace

RunningPanelClaim::RunningPanelClaim(std::chrono::milliseconds wait_for_port)
{
    mapping_.reset(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Record), RUNNING_PANEL_NAME));
    if (!mapping_) {
        error_ = GetLastError();  // ERROR_INVALID_HANDLE: another kind of object has the name
        return;
    }
    // Read before the next system call can overwrite it: creation also succeeds when the mapping
    // already exists.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    record_ = win32::map_view<Record>(mapping_.get(), FILE_MAP_READ | FILE_MAP_WRITE, sizeof(Record));
    if (!record_) {
        error_ = GetLastError();  // a mapping of that name, too small to be a panel's
        return;
    }
    if (!existed) {
        InterlockedExchange(&record_->process, static_cast<LONG>(GetCurrentProcessId()));
        outcome_ = Outcome::claimed;
        return;
    }
    outcome_ = Outcome::another_runs;
    auto give_up = BoardClock::now() + wait_for_port;
    while (read_value(record_->port) == 0 && BoardClock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The claiming panel writes its process before its port, so a port other than 0 means the
    // process is there too.
    other_process_ = static_cast<DWORD>(read_value(record_->process));
    other_port_ = static_cast<unsigned short>(read_value(record_->port));
    record_.reset();
    mapping_.reset();
}

void RunningPanelClaim::publish_port(unsigned short port)
{
    if (outcome_ == Outcome::claimed) InterlockedExchange(&record_->port, port);
}
