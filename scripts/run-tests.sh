#!/bin/sh
# Runs every test of both trees under one wineserver, and stops that server
# (only ours: it is found through our own prefix) however the run ends.
set -e
. "$(dirname "$0")/wine-env.sh"
trap 'wineserver -k 2>/dev/null || true' EXIT
# Fails when a server of our prefix runs already, which serves as well.
wineserver -p </dev/null >/dev/null 2>&1 || true
# Wine's own background services start with the first program of a session
# and would keep CTest's output pipes open: start them here, detached.
wine wineboot </dev/null >/dev/null 2>&1
status=0
for preset in x86 x64; do
    ctest --preset "$preset" "$@" || status=1
done
exit $status
