#!/bin/sh
# Builds one tree through its preset (CMakePresets.json names the folders),
# with as many compilers at once as the processors and the free memory allow
# (scripts/build-jobs.sh; JOBS=N sets the number). Configures first when the
# tree is new, was made by another generator, or should fit another number of
# heavy units; Ninja itself configures again when a CMakeLists.txt changes.
# Usage: build-tree.sh PRESET [TARGET...]   (no target: the tree's default, what ships)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
preset=$1
shift
tree=$root/build/$preset
fit=$("$root/scripts/build-jobs.sh" ${JOBS:-})
jobs=${fit% *}
heavy=${fit#* }

cache=$tree/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    echo "build/$preset was made by another generator: starting it again"
    rm -rf "$tree"
fi
if [ ! -f "$tree/build.ninja" ] || [ "$root/CMakePresets.json" -nt "$cache" ] ||
    ! grep -qx "KESTROVA_HEAVY_JOBS:STRING=$heavy" "$cache"; then
    cmake --preset "$preset" -DKESTROVA_HEAVY_JOBS="$heavy" >/dev/null
fi
# A build that starts another tree's build (the zip builds the 32-bit tree's
# release files) keeps to the same number.
CMAKE_BUILD_PARALLEL_LEVEL=$jobs
export CMAKE_BUILD_PARALLEL_LEVEL
[ $# -eq 0 ] || set -- --target "$@"
exec cmake --build --preset "$preset" -j "$jobs" "$@"
