// The PC's one panel: the first claim wins, a later one learns who holds it
// and on which port, and the claim goes with its holder.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "running_panel.h"
#include "win32_handles.h"

namespace {

using namespace std::chrono_literals;

TEST(RunningPanelClaim, TheFirstHoldsItAndALaterOneLearnsItsPort)
{
    std::optional<RunningPanelClaim> first(std::in_place);
    ASSERT_EQ(RunningPanelClaim::Outcome::claimed, first->outcome()) << first->error();

    // Not listening yet: a later panel waits a while, then says so.
    RunningPanelClaim early(50ms);
    EXPECT_EQ(RunningPanelClaim::Outcome::another_runs, early.outcome());
    EXPECT_EQ(GetCurrentProcessId(), early.other_process());
    EXPECT_EQ(0, early.other_port());

    // One that starts while the first is about to listen sees the port.
    std::thread listens([&first] {
        std::this_thread::sleep_for(200ms);
        first->publish_port(8732);
    });
    RunningPanelClaim waiting(10s);
    listens.join();
    EXPECT_EQ(RunningPanelClaim::Outcome::another_runs, waiting.outcome());
    EXPECT_EQ(8732, waiting.other_port());

    // A later panel holds nothing: once the first goes, the next one claims.
    first.reset();
    RunningPanelClaim next(50ms);
    EXPECT_EQ(RunningPanelClaim::Outcome::claimed, next.outcome()) << next.error();
}

TEST(RunningPanelClaim, ANameHeldByAnotherKindOfObjectIsNoPanel)
{
    win32::unique_handle squatter(CreateEventW(nullptr, TRUE, FALSE, RUNNING_PANEL_NAME));
    ASSERT_TRUE(squatter) << GetLastError();
    RunningPanelClaim claim(50ms);
    EXPECT_EQ(RunningPanelClaim::Outcome::failed, claim.outcome());
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), claim.error());
}

}  // namespace
