#!/bin/sh
# Runs the benchmark programs under Wine, prints one table and writes the same
# rows as CSV to build/bench/results.csv. The run has a Wine prefix and a
# wineserver of its own, so that a test run at the same time can neither press
# keys into it nor take the debugger output from it.
# The figures are reported, never judged: no number fails the run.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
KESTROVA_WINEPREFIX=${KESTROVA_WINEPREFIX:-$root/build/wineprefix-bench}
export KESTROVA_WINEPREFIX
"$root/scripts/wine-prefix.sh"
. "$root/scripts/wine-env.sh"
. "$root/scripts/wine-session.sh"

# The build trees to measure: `make bench` runs this as the x64 preset's
# bench_table target, which names both; KESTROVA_X86_TREE and
# KESTROVA_X64_TREE name others.
x86_tree=${KESTROVA_X86_TREE:-${1:?usage: run-bench.sh X86_BUILD_DIR X64_BUILD_DIR}}
x64_tree=${KESTROVA_X64_TREE:-${2:?usage: run-bench.sh X86_BUILD_DIR X64_BUILD_DIR}}
out=$root/build/bench
csv=$out/results.csv
# The programs run where no settings file is, so the plug-ins use their
# defaults (sliderTimer=0); the slider's programs run again in one folder per
# slider mode below, each beside a settings file that turns that mode on. A
# new mode is one more word here: FOLDER:KEY=VALUE.
slider_modes="run-slider-timer:sliderTimer=1 run-slider-wake:sliderWake=1"
mkdir -p "$out/run"
rm -f "$out/run/segatools.ini"
mode_folders=
slider_runs=
for mode in $slider_modes; do
    folder=${mode%%:*}
    mkdir -p "$out/$folder"
    printf '[io3]\r\n%s\r\n' "${mode#*:}" >"$out/$folder/segatools.ini"
    mode_folders=${mode_folders:+$mode_folders:}$out/$folder
    slider_runs="$slider_runs x86:slider_bench@$folder"
done

# Measured alone: no other run may share this server.
start_wine_session exclusive

# cardgate's ID-file state rows need a read-only folder and a full disk:
# small file systems mounted for the run where the machine allows it.
small_disk=$root/tests/support/small_disk.sh
unmount_disks() {
    for kind in full read-only; do sh "$small_disk" unmount "$out/$kind-disk"; done
}
trap 'unmount_disks; stop_wine_session' EXIT
for kind in full read-only; do sh "$small_disk" mount "$out/$kind-disk" "$kind" >&2; done
KESTROVA_SMALL_DISK="Z:$(printf '%s' "$out/full-disk" | tr / '\\')"
KESTROVA_READ_ONLY_DISK="Z:$(printf '%s' "$out/read-only-disk" | tr / '\\')"
export KESTROVA_SMALL_DISK KESTROVA_READ_ONLY_DISK
# Let Wine's background services settle before the first figure.
sleep 2

echo "figure,unit,value,floor,ratio,target,result,floor_is" >"$csv.part"
status=0
# deckgate as shipped is 32-bit, cardgate 64-bit: each is measured in its own tree.
# A run named TREE:PROGRAM@FOLDER runs in that folder of $out instead of run/.
for run in x86:deckgate_poll_bench x86:slider_bench $slider_runs \
        x64:cardgate_poll_bench x86:cardgate_state_bench x64:cardgate_state_bench x64:debug_log_bench; do
    case $run in
        x86:*) tree=$x86_tree ;;
        *) tree=$x64_tree ;;
    esac
    folder=run
    case $run in
        *@*) folder=${run#*@} ;;
    esac
    program=${run#*:}
    program=${program%@*}
    echo "running $run" >&2
    if (cd "$out/$folder" && wine "$tree/bin/$program.exe" >"$out/$program-$folder.out"); then
        tr -d '\r' <"$out/$program-$folder.out" >>"$csv.part"
    else
        echo "$program did not finish (exit $?); its rows are missing" >&2
        status=1
    fi
done
# The panel's keyboard: the 32-bit bench loads deckgate and starts the 64-bit panel.
echo "running kestrova-panel with keys" >&2
if (cd "$out/run" && wine "$x86_tree/bin/panel_keys_bench.exe" "$(winepath -w "$x64_tree/bin/kestrova-panel.exe")" \
        >"$out/panel_keys_bench.out"); then
    tr -d '\r' <"$out/panel_keys_bench.out" >>"$csv.part"
else
    echo "panel_keys_bench did not finish (exit $?); its rows are missing" >&2
    status=1
fi
# The panel's rows: a browser, the panel and deckgate's host, driven from Node.
echo "running kestrova-panel with Chromium" >&2
if (cd "$out/run" && KESTROVA_X86_BIN="$x86_tree/bin" KESTROVA_X64_BIN="$x64_tree/bin" \
        KESTROVA_SLIDER_MODE_FOLDERS="$mode_folders" \
        node "$root/bench/panel/panel_bench.js" >"$out/panel_bench.out"); then
    cat "$out/panel_bench.out" >>"$csv.part"
else
    echo "the panel benchmark did not finish (exit $?); its rows are missing" >&2
    status=1
fi
mv "$csv.part" "$csv"

echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(wine --version), $(uname -sr), $(nproc) CPUs:" \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
awk -F, '
    NR == 1 { next }
    {
        n++
        cell[n, 1] = $1; cell[n, 2] = $3 " " $2; cell[n, 3] = $4; cell[n, 4] = $5
        cell[n, 5] = ($6 == "-") ? "-" : $6 ": " $7; cell[n, 6] = $8
    }
    END {
        split("figure|value|floor|ratio|target|floor is", head, "|")
        for (c = 1; c <= 6; c++) { cell[0, c] = head[c]; width[c] = length(head[c]) }
        for (r = 1; r <= n; r++) for (c = 1; c <= 6; c++)
            if (length(cell[r, c]) > width[c]) width[c] = length(cell[r, c])
        for (r = 0; r <= n; r++) {
            line = ""
            for (c = 1; c <= 6; c++) line = line sprintf(c < 6 ? "%-" width[c] "s | " : "%s", cell[r, c])
            print line
        }
    }' "$csv"
echo
echo "CSV: $csv"
# The panel on a lossy network: its own table, namespace and Wine prefix.
KESTROVA_X86_TREE=$x86_tree KESTROVA_X64_TREE=$x64_tree "$root/scripts/lossy-bench.sh" || status=1
exit $status
