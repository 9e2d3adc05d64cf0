// Cost of cardgate's card poll with no card and no trigger, and of the two
// fetches after a poll that found a card, each beside its platform floor; and
// the longest poll while two hosts scan one ID file at once, beside the
// longest of one host scanning alone.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "block_access.h"
#include "call_cost.h"
#include "card_scanner.h"
#include "cardgate_host.h"
#include "feeder_block.h"
#include "figure_row.h"
#include "sample_cards.h"

// The default scan key of section "aime"; the benchmark runs without a settings file.
constexpr int KEY_SCAN = VK_RETURN;

namespace {

constexpr BYTE SCAN_KEY = 124;  // F13, which nothing else here uses.

void press_scan_key(bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = SCAN_KEY;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// The longest poll, in microseconds, over `rounds` rounds in which `hosts`
// scanners scan a missing Aime file together, each scanning again until it
// has a card (one that found the other storing has none for that scan).
long long longest_scan_poll(int hosts, int rounds)
{
    ScanStart start;
    CardScanner first(start), second(start);
    CardScanner *scanners[2] = {&first, &second};
    long long longest = 0;
    for (int round = 0; round < rounds; round++) {
        std::filesystem::remove("DEVICE\\aime.txt");
        bool carded[2] = {hosts < 1, hosts < 2};
        for (int scan = 0; scan < 10 && !(carded[0] && carded[1]); scan++) {
            for (int host = 0; host < 2; host++) {
                if (!carded[host] && !scanners[host]->arm(std::chrono::seconds(30))) return -1;
            }
            press_scan_key(true);
            start.open_gate();
            for (int host = 0; host < 2; host++) {
                if (carded[host]) continue;
                std::optional<ScanReport> report = scanners[host]->report(std::chrono::seconds(30));
                if (!report) return -1;
                longest = std::max(longest, report->microseconds);
                carded[host] = report->aime != "-";
            }
            start.close_gate();
            press_scan_key(false);
        }
    }
    return longest;
}

// Two hosts in one game folder, as one press of the scan key triggers both.
void contention_row()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path folder =
        std::filesystem::path(temp) / ("kestrova-bench-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder / "DEVICE");
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::ofstream("segatools.ini") << "[aime]\naimeGen=1\nscan=124\n";

    long long alone = longest_scan_poll(1, 30);
    long long together = longest_scan_poll(2, 30);
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (alone < 0 || together < 0) {
        std::fprintf(stderr, "cardgate_poll_bench: a scanner did not answer\n");
        return;
    }
    print_row(FigureRow("longest poll two hosts storing one ID file", "us", double(together), double(alone),
                        "the longest of one host alone")
                  .target(1.0, 5000, "<= floor + 5 ms: no poll waits for the other host"));
}

}  // namespace

int main()
{
    FeederBlock feeder;
    CardgateHost cardgate;
    cardgate.init();

    HRESULT poll_result = S_OK;
    CallCost poll = compare_call_costs([&] { poll_result |= cardgate.poll(0); }, [] { GetAsyncKeyState(KEY_SCAN); });
    print_row(poll_cost_row("aime_io_nfc_poll (no card or trigger)", poll, "1 GetAsyncKeyState call"));
    if (poll_result != S_OK || cardgate.aime_id() || cardgate.felica_id()) {
        std::fprintf(stderr, "cardgate_poll_bench: the idle poll found a card\n");
    }

    // The fetches are timed on their copying path: a card is ready.
    put_card(feeder.block(), CARD_KIND_AIME, SAMPLE_AIME_ID);
    cardgate.poll(0);

    uint8_t luid[AIME_ID_BYTES];
    HRESULT fetch_result = S_OK;
    CallCost aime = compare_call_costs([&] { fetch_result |= cardgate.get_aime_id(0, luid, sizeof luid); },
                                       [&] { cardgate.led_set_color(0, 1, 2, 3); });
    print_row(poll_cost_row("aime_io_nfc_get_aime_id (card ready)", aime, "an export that does nothing"));

    put_card(feeder.block(), CARD_KIND_FELICA, SAMPLE_AIME_ID);
    cardgate.poll(0);
    uint64_t idm = 0;
    CallCost felica = compare_call_costs([&] { fetch_result |= cardgate.get_felica_id(0, &idm); },
                                         [&] { cardgate.led_set_color(0, 1, 2, 3); });
    print_row(poll_cost_row("aime_io_nfc_get_felica_id (card ready)", felica, "an export that does nothing"));
    if (fetch_result != S_OK) {
        std::fprintf(stderr, "cardgate_poll_bench: a fetch found no card\n");
    }

    take_card_away(feeder.block());
    contention_row();
    return 0;
}
