#!/bin/bash
# The plug-ins at work, end to end, under Wine: a debug-output viewer, the
# 32-bit stand-in host with deckgate and the 64-bit one with cardgate start in
# a scratch folder with a sample segatools.ini; then the feeder presses test,
# inserts coins, blocks beams, sweeps the slider, taps two cards and asks for
# a scan, and each step shows what the hosts received.
# Run by `make demo`, after the build; it stops everything it started.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/wine-env.sh"
. "$root/scripts/wine-session.sh"
# The programs as `make dist` laid them out.
tools=$root/dist/tools
work=$root/build/demo
started=$(date +%s)

rm -rf "$work"
mkdir -p "$work/DEVICE"
cp "$root/dist/deckgate.dll" "$root/dist/cardgate.dll" "$work/"
cat >"$work/segatools.ini" <<'INI'
[io3]
test=49
service=50
coin=51
ir=32

[aime]
aimePath=DEVICE\aime.txt
aimeGen=1
INI
cd "$work"

# Long-running programs read a pipe that this script holds open; closing it
# tells them to stop. Their output goes to NAME.log, shown step by step.
names=() pids=() shown=()
start() {
    local name=$1 fd=$2
    shift 2
    mkfifo "$name.in"
    wine "$@" <"$name.in" >"$name.log" 2>&1 &
    pids+=($!)
    eval "exec $fd>$name.in"
    names+=("$name")
    shown+=(0)
}

stop_all() {
    exec 3>&- 4>&- 5>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill "$pid" 2>/dev/null || true
    done
    pids=()
}

# Prints the lines each log gained since it was last shown.
show_new() {
    local i count
    for i in "${!names[@]}"; do
        count=$(wc -l <"${names[$i]}.log")
        if [ "$count" -gt "${shown[$i]}" ]; then
            sed -n "$((shown[$i] + 1)),${count}p" "${names[$i]}.log" | sed "s/^/    [${names[$i]}] /"
            shown[$i]=$count
        fi
    done
}

# Waits (up to 20 s) until a log holds a line with the given text.
wait_for() {
    for _ in $(seq 200); do
        grep -qF -- "$2" "$1.log" && return 0
        sleep 0.1
    done
    echo "demo: $1 never printed \"$2\"" >&2
    show_new
    exit 1
}

# One feeder command, then what the named program printed because of it.
feed() {
    local log=$1 expected=$2
    shift 2
    echo "\$ kestrova-feeder $*"
    wine "$tools/kestrova-feeder.exe" "$@" | sed 's/^/    /'
    wait_for "$log" "$expected"
    show_new
}

section() {
    echo
    echo "== $*"
}

start_wine_session
# The programs first, then the server, if this script started it.
trap 'stop_all; stop_wine_session' EXIT

section "Starting in $work: the viewer, then deckgate in a 32-bit host, cardgate in a 64-bit host"
start viewer 3 "$tools/kestrova-debugview.exe"
wait_for viewer "listening"
start deckgate 4 "$tools/kestrova-host32.exe" --leds ramp deckgate.dll
wait_for deckgate "ready"
start cardgate 5 "$tools/kestrova-host64.exe" cardgate.dll
wait_for cardgate "ready"
wait_for viewer "NFC: felicaPath"
show_new

section "The test button"
feed deckgate "test button: pressed" test on
feed deckgate "test button: released" test off

section "Three coins, each waited for until deckgate has counted it"
feed deckgate "coins: 3" coin 3

section "IR beams 0 and 2 blocked: the game gets them as bits 1 and 3 (neighbours swap)"
feed deckgate "ir beams: 0x0A" ir 0x05
feed deckgate "ir beams: none blocked" ir off

section "A finger sweeping across the 32 slider cells"
feed deckgate "not touched" sweep

section "An Aime card tapped"
feed cardgate "card: Aime 01234567890123456789" card aime 01234567890123456789
feed cardgate "card: none" card off

section "A FeliCa card tapped"
feed cardgate "card: FeliCa IDm 012E4CD8A1B2C3D4" card felica 012E4CD8A1B2C3D4
feed cardgate "card: none" card off

section "A scan request: no DEVICE\\aime.txt yet, so cardgate generates one"
feed viewer "Generated random AiMe ID" scan
wait_for cardgate "card: none"
show_new
echo "\$ cat DEVICE/aime.txt"
sed 's/^/    /' DEVICE/aime.txt

section "The LED bytes deckgate passed back (the host sends bytes 0 to 95)"
echo "\$ kestrova-feeder leds"
wine "$tools/kestrova-feeder.exe" leds | sed 's/^/    /'

section "Stopping"
stop_all
show_new
echo
echo "Demo finished in $(($(date +%s) - started)) s."
