#include "campaign.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;

constexpr auto HANG_LIMIT = 60s;

// The stress run's length per campaign; 0 in the ordinary run.
int stress_seconds()
{
    // Unset, 0 or text that is no number gives 0, which means the ordinary run.
    const char *text = std::getenv("KESTROVA_STRESS_SECONDS");
    return text != nullptr ? std::atoi(text) : 0;
}

// The seed of a campaign's first round: KESTROVA_CAMPAIGN_SEED replays a
// reported run; otherwise fixed in the ordinary run and new in each stress run.
uint32_t first_seed(bool stressed)
{
    if (const char *text = std::getenv("KESTROVA_CAMPAIGN_SEED")) return uint32_t(std::strtoul(text, nullptr, 10));
    return stressed ? GetTickCount() : 20240601u;
}

}  // namespace

bool Campaign::stressed()
{
    return stress_seconds() > 0;
}

Campaign::Campaign(std::string name, int quick_rounds)
    : name_(std::move(name)), quick_rounds_(quick_rounds), seed_(first_seed(stressed())),
      start_(std::chrono::steady_clock::now()), end_(start_ + std::chrono::seconds(stress_seconds())),
      changed_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), watchdog_([this] { watch(); })
{
    // Said first, so that a run that fails, hangs or crashes can be replayed.
    std::printf("campaign %s: seed %u (KESTROVA_CAMPAIGN_SEED=%u plays these rounds again)\n", name_.c_str(), seed_,
                seed_);
    std::fflush(stdout);
}

Campaign::~Campaign()
{
    // Set before the signal: a watchdog woken first would see false and could wait another full
    // limit, holding up the join.
    over_ = true;
    SetEvent(changed_.get());
    watchdog_.join();
}

bool Campaign::next_round()
{
    bool more =
        stressed() ? rounds_ < quick_rounds_ || std::chrono::steady_clock::now() < end_ : rounds_ < quick_rounds_;
    if (!more) return false;
    rounds_++;
    watched_round_ = rounds_;
    SetEvent(changed_.get());
    return true;
}

void Campaign::report(const std::string &findings) const
{
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char line[2048];
    std::snprintf(line, sizeof line, "campaign %s: %d rounds in %.1f s (seed %u): %s\n", name_.c_str(), rounds_,
                  seconds, seed_, findings.c_str());
    std::fputs(line, stdout);
    std::fflush(stdout);

    // `make stress` collects the summaries of all campaigns in one file.
    if (const char *report = std::getenv("KESTROVA_CAMPAIGN_REPORT")) {
        if (std::FILE *file = std::fopen(report, "a")) {
            std::fprintf(file, "%u-bit %s", unsigned(sizeof(void *) * 8), line);
            std::fclose(file);
        }
    }
}

void Campaign::watch()
{
    const DWORD limit_ms = DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(HANG_LIMIT).count());
    while (!over_) {
        int round = watched_round_;
        if (WaitForSingleObject(changed_.get(), limit_ms) == WAIT_OBJECT_0 || over_ || watched_round_ != round) {
            continue;
        }
        std::fprintf(stderr, "campaign %s: round %d (seed %u) still running after %lld s: hang\n", name_.c_str(), round,
                     seed_, static_cast<long long>(HANG_LIMIT.count()));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 4);
    }
}
