#!/bin/bash
# Runs a test program under Wine in the project's own prefix, for CTest.
# On a loaded machine Wine now and then fails to start a program at all
# ("ShellExecuteEx failed: Internal error") before any of it has run; such a
# start is tried again, up to three times, so that it cannot fail a test.
. "$(dirname "$0")/../scripts/wine-env.sh"
said=$(mktemp)
trap 'rm -f "$said"' EXIT
for attempt in 1 2 3; do
    : >"$said"
    wine "$@" > >(tee -a "$said") 2> >(tee -a "$said" >&2)
    status=$?
    wait
    grep -q "ShellExecuteEx failed" "$said" || exit $status
    [ $attempt = 3 ] || { echo "wine-test-run: Wine could not start $1; trying again" >&2; sleep 1; }
done
exit $status
