#!/bin/sh
# Builds the release zip twice from the same sources, in two folders of
# different names and depths, and checks that both zips are the same bytes;
# on a difference it names each file of the zip that differs.
# Usage: double_build.sh SOURCE_DIR WORK_DIR
set -u
source=$1 work=$2
# As many compilers at once as the processors and free memory hold, or as
# KESTROVA_BUILD_JOBS (or make's JOBS) says.
fit=$("$source/scripts/build-jobs.sh" ${KESTROVA_BUILD_JOBS:-${JOBS:-}})
jobs=${fit% *} heavy=${fit#* }
# Every unit is compiled here, not taken from the compiler cache: a cached
# object would hide a folder name that reached it.
CCACHE_DISABLE=1
export CCACHE_DISABLE
version=$(head -n 1 "$source/version/number.txt")
zip_name=kestrova-$version.zip
# Both builds pack the files with the time of the commit they come from.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct) || exit 1
fi
export SOURCE_DATE_EPOCH

# The sources as they stand: the files git tracks, as they are in the working
# tree. Only regular files are copied; whatever else lies in the checkout
# (build output, a program's runtime folder with its sockets) stays behind.
copy_sources() {
    mkdir -p "$1"
    (cd "$source" && git ls-files -z | xargs -0 sh -c '
        for file; do [ -f "$file" ] && [ ! -h "$file" ] && printf "%s\0" "$file"; done' copy |
        xargs -0 cp --parents -t "$1")
}

# Only what the zip holds is built: the release files of both trees, then
# the zip from their install rules.
build_package() {
    (
        cd "$1" &&
        for preset in x86 x64; do
            cmake --preset "$preset" -DKESTROVA_HEAVY_JOBS="$heavy" &&
                cmake --build --preset "$preset" -j "$jobs" --target release_files || exit 1
        done &&
        cmake --build --preset x64 --target release_zip
    ) >"$1.log" 2>&1 || { echo "the build in $1 failed; the end of $1.log:"; tail -n 20 "$1.log"; exit 1; }
}

started=$(date +%s)
rm -rf "$work"
first=$work/a
second=$work/second/build-folder/deeper
copy_sources "$first" && copy_sources "$second" || { echo "cannot copy the sources"; exit 1; }
build_package "$first"
# The second build also runs with another file mode mask, time zone and
# locale, which must not reach the zip either.
(umask 077 && TZ=Pacific/Auckland LC_ALL=C build_package "$second") || exit 1
elapsed=$(($(date +%s) - started))

if cmp -s "$first/dist/$zip_name" "$second/dist/$zip_name"; then
    echo "$zip_name built twice, in $first and $second, in $elapsed s: the same bytes,"
    echo "sha256 $(sha256sum "$first/dist/$zip_name" | cut -d' ' -f1)"
    rm -rf "$work"
    exit 0
fi
echo "$zip_name built twice differs:"
for copy in "$first" "$second"; do
    mkdir -p "$copy.unzipped" && unzip -q -o "$copy/dist/$zip_name" -d "$copy.unzipped"
    echo "  $(sha256sum "$copy/dist/$zip_name")"
done
differing=$( (cd "$first.unzipped" && find . -type f) | sort | while read -r file; do
    cmp -s "$first.unzipped/$file" "$second.unzipped/$file" || echo "  ${file#./} differs"
done)
echo "${differing:-  the files in them are the same: the zip entries (times, order, attributes) differ}"
echo "The builds stay in $work."
exit 1
