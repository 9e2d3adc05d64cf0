// One panel writes the block on this PC. The first panel to start creates a
// named object that holds its process and, once it listens, its port; the
// system removes the object when the panel ends, however it ends, so no
// stale claim outlives it. A panel that finds the object already there
// learns which panel runs, and on which port.
#pragma once

#include <windows.h>

#include <chrono>

#include "win32_handles.h"

// The object's name, per logon session as the block's is.
inline constexpr wchar_t RUNNING_PANEL_NAME[] = L"Local\\KESTROVA_PANEL_RUNNING";

class RunningPanelClaim {
public:
    enum class Outcome {
        claimed,       // this panel is the one
        another_runs,  // another panel holds the claim
        failed,        // the name holds something else, or the system refused
    };

    // Claims the name if no one holds it. When another panel does, waits up
    // to `wait_for_port` for it to name its port (it may have just started),
    // then lets go, leaving that panel the only holder.
    explicit RunningPanelClaim(std::chrono::milliseconds wait_for_port = std::chrono::seconds(3));

    Outcome outcome() const { return outcome_; }
    // For `failed`: the system's error.
    DWORD error() const { return error_; }
    // For `another_runs`: its process, and its port (0 when it named none yet).
    DWORD other_process() const { return other_process_; }
    unsigned short other_port() const { return other_port_; }

    // Names the port this panel listens on, for a panel started later.
    void publish_port(unsigned short port);

private:
    // Two values, each written once by the claiming panel and read by
    // others with interlocked calls, so that a reader never sees half of one.
    struct Record {
        LONG process;
        LONG port;
    };

    Outcome outcome_ = Outcome::failed;
    DWORD error_ = 0;
    DWORD other_process_ = 0;
    unsigned short other_port_ = 0;
    win32::unique_handle mapping_;
    win32::unique_mapview_ptr<Record> record_;
};
