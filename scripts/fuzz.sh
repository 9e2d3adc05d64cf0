#!/bin/sh
# make fuzz: builds the native tree and runs each fuzz target (or those named
# as arguments) for FUZZ_S seconds, FUZZ_JOBS of them at a time; one line
# per target. Inputs that fail are kept in build/native/fuzz/failures/, and
# what the runs found in build/native/fuzz/corpus/, where the next run
# starts from.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_S:-60}
# Half the processors unless told: the rest stay for whatever else the
# machine runs, so that no target is starved into a false time-out.
processors=$(nproc)
jobs=${FUZZ_JOBS:-$(((processors + 1) / 2))}
# The build's own output only when it fails, so that a run prints its lines alone.
mkdir -p build/native
if ! cmake --preset native >build/native/fuzz-build.log 2>&1 ||
    ! cmake --build --preset native -j "$jobs" >>build/native/fuzz-build.log 2>&1; then
    cat build/native/fuzz-build.log
    exit 1
fi

if [ $# -eq 0 ]; then
    set --
    for exe in build/native/bin/fuzz_*; do
        [ -x "$exe" ] && set -- "$@" "${exe#build/native/bin/fuzz_}"
    done
fi
status=0
printf '%s\n' "$@" | xargs -P "$jobs" -I NAME sh scripts/fuzz-target.sh build/native/bin/fuzz_NAME NAME \
    "$seconds" tests/fuzz/NAME/corpus build/native/fuzz || status=1
exit $status
