#!/bin/sh
# The benchmark's lossy-network section: the panel, a stand-in game and
# Chromium inside a network namespace of their own, the page's packets
# dropped at the panel's input hook by nftables (bench/lossy/lossy_bench.js).
# Prints its table and writes it to build/bench/lossy.csv; without root or
# nftables it says why it was skipped. Whatever it makes (the namespace, its
# rules, the Wine server inside it) is removed however it ends.
#   KESTROVA_LOSSY_PANEL_BIN     the bin folder of the kestrova-panel.exe to measure
#   KESTROVA_LOSSY_NO_CHANNEL    set: leave out the newest-state channel's rows
#   KESTROVA_LOSSY_PATHS         the page's paths measured (default "connection,direct")
#   KESTROVA_LOSSY_RATES         the loss rows, in per cent (default "0,0.5,2,5")
#   KESTROVA_LOSSY_TAPS          taps a loss row (default 300)
#   KESTROVA_LOSSY_STALLS        the stall rows, seconds:tries (default
#                                "0.2:8,1.0:8,1.5:8,3.0:4"; empty: none)
#   KESTROVA_LOSSY_NO_COST       set: leave out what the page's sends cost
#   KESTROVA_LOSSY_COST_SECONDS  seconds of each cost row (default 10)
#   KESTROVA_LOSSY_TAILS         set: each row's slowest presses and releases
#                                on standard error
#   KESTROVA_LOSSY_NAMESPACE     the namespace's name (default kestrova-lossy-PID)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
x86_tree=${KESTROVA_X86_TREE:-$root/build/x86}
x64_tree=${KESTROVA_X64_TREE:-$root/build/x64}
panel_bin=${KESTROVA_LOSSY_PANEL_BIN:-$x64_tree/bin}
out=$root/build/bench
csv=$out/lossy.csv

echo
echo "Lossy network (the page's packets dropped at the panel; times in ms):"
skip() {
    echo "skipped: $1"
    exit 0
}
[ "$(id -u)" -eq 0 ] || skip "it needs root, for a network namespace and nftables rules (run make bench as root)"
command -v nft >/dev/null 2>&1 || skip "nftables is not installed (make bench installs it: scripts/install-panel-deps.sh)"
command -v ip >/dev/null 2>&1 || skip "iproute2 is not installed (make bench installs it: scripts/install-panel-deps.sh)"
mkdir -p "$out"

. "$root/scripts/wine-namespace.sh"
use_own_wine_prefix wineprefix-lossy
namespace_ready() {
    in_namespace nft list tables >/dev/null 2>&1 || skip "nftables does not work in a network namespace here"
}
namespace_cleanup() {
    in_namespace nft delete table inet kestrova_lossy 2>/dev/null || true
}
start_wine_namespace "${KESTROVA_LOSSY_NAMESPACE:-kestrova-lossy-$$}" kv0 kv1 10.77.9.2

status=0
if in_namespace env KESTROVA_X86_BIN="$x86_tree/bin" KESTROVA_X64_BIN="$panel_bin" KESTROVA_LOSSY_ADDRESS=10.77.9.1 \
        node "$root/bench/lossy/lossy_bench.js" >"$out/lossy.out"; then
    :
else
    echo "the lossy-network bench did not finish (exit $?); its rows are missing" >&2
    status=1
fi
# The same taps over an unreliable, unordered channel, for comparison.
if [ -z "${KESTROVA_LOSSY_NO_CHANNEL:-}" ]; then
    if in_namespace node "$root/bench/lossy/newest_state_channel.js" >>"$out/lossy.out"; then
        :
    else
        echo "the newest-state channel's comparison did not finish (exit $?); its rows are missing" >&2
        status=1
    fi
fi
{
    echo "condition,taps,press p50,press p99,press max,release p50,release p99,release max,held too long p99,presses never seen,disconnects,back to input p50,back to input max,stall taps played,stall taps dropped,played after return max,held on after stall start max,fallbacks"
    grep -v '^cost,' "$out/lossy.out" || true
} >"$csv"
column -t -s, -o ' | ' "$csv" 2>/dev/null || cat "$csv"
echo
echo "What the page's repeats cost:"
grep '^cost,' "$out/lossy.out" | cut -d, -f2- | column -t -s, -o '  ' || true
echo "CSV: $csv"
exit $status
