#!/bin/sh
# Runs the tests of both trees under one wineserver; arguments go to CTest
# (e.g. -R REGEX for a subset, -L robustness for a label). The native tree
# runs the pure readers' unit tests and a short run of each fuzz target.
set -e
. "$(dirname "$0")/wine-env.sh"
. "$(dirname "$0")/wine-session.sh"
start_wine_session
status=0
for preset in x86 x64 native; do
    ctest --preset "$preset" "$@" || status=1
done
exit $status
