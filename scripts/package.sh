#!/bin/sh
# Makes dist/kestrova-VERSION.zip from what `make dist` put into dist/: the two
# DLLs, the other-architecture builds, the tools, the user's README, the sample
# settings file and SHA256SUMS over all of them.
#
# The zip is the same bytes wherever and whenever the same commit is packed:
# every file gets the commit's time (or SOURCE_DATE_EPOCH when set) and the
# same permissions, entries go in byte order of their names, and the zip holds
# no extra fields (no Unix times or owners) and no folder entries.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(head -n 1 "$root/version/number.txt")
dist=$root/dist
stage=$root/build/package/kestrova-$version
zip_file=$dist/kestrova-$version.zip

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || {
        echo "package: not a git checkout; set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2
        exit 1
    }
fi

for needed in deckgate.dll cardgate.dll x86 x64 tools; do
    [ -e "$dist/$needed" ] || { echo "package: dist/$needed is missing; run make dist first" >&2; exit 1; }
done

rm -rf "$stage"
mkdir -p "$stage"
cp "$dist/deckgate.dll" "$dist/cardgate.dll" "$stage/"
cp -R "$dist/x86" "$dist/x64" "$dist/tools" "$stage/"
# Text for Windows users: CRLF line ends, so that any editor shows the lines.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/release/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/release/segatools.ini" >"$stage/segatools.ini"
sed 's/$/\r/' "$root/docs/kestrova-panel.ini" >"$stage/tools/kestrova-panel.sample.ini"

cd "$stage"
LC_ALL=C
export LC_ALL
find . -type f | sed 's|^\./||' | sort >"$root/build/package/files"
xargs sha256sum <"$root/build/package/files" >SHA256SUMS
echo SHA256SUMS >>"$root/build/package/files"

# Zip stores local time: pin the zone so the stored times are the same everywhere.
TZ=UTC
export TZ
find . -type d -exec chmod 755 {} +
find . -type f -exec chmod 644 {} +
find . -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$zip_file"
zip -q -X -D -9 "$zip_file" -@ <"$root/build/package/files"
echo "$zip_file: $(wc -c <"$zip_file") bytes, $(wc -l <"$root/build/package/files") files, sha256 $(sha256sum "$zip_file" | cut -d' ' -f1)"
