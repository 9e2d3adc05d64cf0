#!/bin/sh
# Prints how many compilers one build tree may run at once, then how many of
# them may be heavy units (those that compile Boost.Beast): "JOBS HEAVY".
# JOBS is one per processor, and no more than the free memory holds at
# LIGHT_MIB each; HEAVY is then what is left of the memory at HEAVY_MIB a
# unit. The figures are a little above the peaks measured here with GCC 12:
# ordinary units up to 460 MB, Beast units and the Beast header up to 950 MB.
# Usage: build-jobs.sh [JOBS]   (a JOBS given is kept, HEAVY fitted to it)
light_mib=512
heavy_mib=1024
processors=$(nproc)
available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
# A tenth of what is free stays free, for the linker and everything else.
budget_mib=$((${available_kib:-1048576} / 1024 * 9 / 10))

jobs=${1:-}
if [ -z "$jobs" ]; then
    jobs=$((budget_mib / light_mib))
    [ "$jobs" -le "$processors" ] || jobs=$processors
fi
[ "$jobs" -ge 1 ] || jobs=1
# jobs light units and heavy of them at heavy_mib: jobs*light + heavy*(heavy-light) <= budget.
heavy=$(((budget_mib - jobs * light_mib) / (heavy_mib - light_mib)))
[ "$heavy" -le "$jobs" ] || heavy=$jobs
[ "$heavy" -ge 1 ] || heavy=1
echo "$jobs $heavy"
