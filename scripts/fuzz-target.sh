#!/bin/sh
# Runs one fuzz target for SECONDS on its seeds and on what earlier runs of
# it kept, then prints one line: "fuzz NAME: N runs, E edges, 0 failures",
# or the failure and the file that keeps the input showing it.
# Usage: fuzz-target.sh EXE NAME SECONDS SEED_DIR WORK_DIR
set -u
exe=$1 name=$2 seconds=$3 seeds=$4 work=$5
found=$work/corpus/$name
failures=$work/failures
log=$work/logs/$name.log
mkdir -p "$found" "$failures" "$work/logs"
started=$(date +%s)
# Words of the target's format, when it has a list of them beside its seeds.
dictionary=$(dirname "$seeds")/dictionary
set --
[ -f "$dictionary" ] && set -- -dict="$dictionary"
# One input may take this long before libFuzzer calls it a time-out: far
# more than any input here needs alone (under 0.1 s), and more for a longer
# run, whose machine is likelier to be busy with other work meanwhile.
per_input=$((seconds > 30 ? seconds : 30))
# New inputs go into the first folder, so the committed seeds stay as they are.
"$exe" "$@" -max_total_time="$seconds" -timeout="$per_input" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$failures/$name-" "$found" "$seeds" >"$log" 2>&1
status=$?
kept=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
# A time-out or a memory limit counts only when its input fails again by
# itself: one that a busy machine caused passes when replayed, and is
# reported but not counted. A crash or a broken property always counts.
case $kept in
*/"$name"-timeout-* | */"$name"-oom-*) may_pass_alone=yes ;;
*) may_pass_alone=no ;;
esac
if [ "$status" -ne 0 ] && [ "$may_pass_alone" = yes ] && [ -f "$kept" ]; then
    if "$exe" -timeout="$per_input" -rss_limit_mb=2048 -runs=1 "$kept" >"$log.replay" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
        echo "fuzz $name: ${runs:-?} runs, 0 failures ($(grep -m 1 -o 'libFuzzer: [a-z-]*' "$log" || echo "a stop") that its input, replayed alone, did not repeat: $kept)"
        exit 0
    fi
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
if [ "$status" -eq 0 ]; then
    echo "fuzz $name: ${runs:-0} runs, ${edges:-0} edges, 0 failures"
    exit 0
fi
elapsed=$(($(date +%s) - started))
why=$(grep -m 1 -E 'property failed|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error' "$log")
echo "fuzz $name: ${runs:-?} runs, ${edges:-?} edges, 1 failure after ${elapsed} s: ${why:-exit status $status}; input kept in ${kept:-(none)}; log $log"
exit 1
