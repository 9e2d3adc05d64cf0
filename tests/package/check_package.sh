#!/bin/sh
# Checks the release zip as a user receives it, and unzips it for the checks
# that run under Wine: it holds exactly the files the build trees' install
# rules ship (their shipped_files.txt) and SHA256SUMS, SHA256SUMS lists every
# other file exactly once, and every sum matches.
# Usage: check_package.sh ZIP UNZIP_FOLDER [SHIPPED_LIST...]
# (with no list, the comparison with the install rules is left out)
set -u
zip_file=$1 unzipped=$2
shift 2
for list; do
    [ -f "$list" ] || { echo "$list is missing: build that tree first"; exit 1; }
done
lists=$#
[ "$lists" -eq 0 ] || shipped=$( (cat "$@" && echo SHA256SUMS) | LC_ALL=C sort -u)
[ -f "$zip_file" ] || { echo "$zip_file is missing: run make package first"; exit 1; }
rm -rf "$unzipped"
mkdir -p "$unzipped"
unzip -q "$zip_file" -d "$unzipped" || { echo "cannot unzip $zip_file"; exit 1; }
cd "$unzipped"
status=0

LC_ALL=C
export LC_ALL
if [ "$lists" -gt 0 ]; then
    in_zip=$(find . -type f | sed 's|^\./||' | sort)
    if [ "$shipped" != "$in_zip" ]; then
        echo "the zip does not hold exactly what the install rules ship"
        echo "$shipped" >"$unzipped.shipped"
        echo "$in_zip" | diff "$unzipped.shipped" - | sed -n 's/^</  the zip lacks/p; s/^>/  the zip holds what no rule ships:/p'
        status=1
    fi
fi
listed=$(sed 's/^[0-9a-f]\{64\}  //' SHA256SUMS | sort)
present=$(find . -type f ! -path ./SHA256SUMS | sed 's|^\./||' | sort)
if [ "$listed" != "$present" ]; then
    echo "SHA256SUMS does not list exactly the files of the zip"
    echo "$listed" >"$unzipped.listed"
    echo "$present" | diff "$unzipped.listed" - | sed -n 's/^</  listed, not in the zip:/p; s/^>/  in the zip, not listed:/p'
    status=1
fi
sha256sum --quiet -c SHA256SUMS || { echo "SHA256SUMS does not match the files"; status=1; }

[ $status -eq 0 ] && echo "$zip_file: $(echo "$present" | wc -l) files and SHA256SUMS, every sum matches"
exit $status
