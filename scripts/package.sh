#!/bin/sh
# Makes DIST_DIR/kestrova-VERSION.zip from the install rules of both build
# trees (cmake/shipping.cmake): the two DLLs, the other-architecture builds,
# the tools, the user's README, the sample settings files, and SHA256SUMS over
# all of them. Run by `make package`, as the x64 tree's release_zip target.
# Usage: package.sh X86_BUILD_DIR X64_BUILD_DIR DIST_DIR
#
# The zip is the same bytes wherever and whenever the same commit is packed:
# every file gets the commit's time (or SOURCE_DATE_EPOCH when set) and the
# same permissions, entries go in byte order of their names, and the zip holds
# no extra fields (no Unix times or owners) and no folder entries.
set -eu
[ $# -eq 3 ] || { echo "usage: package.sh X86_BUILD_DIR X64_BUILD_DIR DIST_DIR" >&2; exit 2; }
x86_tree=$1 x64_tree=$2 dist=$3
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$root/version/number.txt")
stage=$x64_tree/package/kestrova-$version
files=$x64_tree/package/files
zip_file=$dist/kestrova-$version.zip

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || {
        echo "package: not a git checkout; set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2
        exit 1
    }
fi

rm -rf "$stage"
mkdir -p "$stage" "$dist"
for tree in "$x86_tree" "$x64_tree"; do
    cmake --install "$tree" --prefix "$stage" >/dev/null ||
        { echo "package: cannot install $tree; build both trees first (make dist)" >&2; exit 1; }
done

cd "$stage"
LC_ALL=C
export LC_ALL
find . -type f | sed 's|^\./||' | sort >"$files"
xargs sha256sum <"$files" >SHA256SUMS
echo SHA256SUMS >>"$files"

# Zip stores local time: pin the zone so the stored times are the same everywhere.
TZ=UTC
export TZ
find . -type d -exec chmod 755 {} +
find . -type f -exec chmod 644 {} +
find . -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$zip_file"
zip -q -X -D -9 "$zip_file" -@ <"$files"
echo "$zip_file: $(wc -c <"$zip_file") bytes, $(wc -l <"$files") files, sha256 $(sha256sum "$zip_file" | cut -d' ' -f1)"
