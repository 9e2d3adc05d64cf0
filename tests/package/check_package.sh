#!/bin/sh
# Checks the release zip as a user receives it, and unzips it for the checks
# that run under Wine: every file a user needs is in it, SHA256SUMS lists
# every other file exactly once, and every sum matches.
# Usage: check_package.sh ZIP UNZIP_FOLDER
set -u
zip_file=$1 unzipped=$2
[ -f "$zip_file" ] || { echo "$zip_file is missing: run make package first"; exit 1; }
rm -rf "$unzipped"
mkdir -p "$unzipped"
unzip -q "$zip_file" -d "$unzipped" || { echo "cannot unzip $zip_file"; exit 1; }
cd "$unzipped"
status=0

for needed in deckgate.dll cardgate.dll x64/deckgate.dll x86/cardgate.dll \
    tools/kestrova-host32.exe tools/kestrova-host64.exe tools/kestrova-feeder.exe tools/kestrova-debugview.exe tools/kestrova-panel.exe tools/kestrova-panel.sample.ini \
    README.txt segatools.ini SHA256SUMS; do
    [ -f "$needed" ] || { echo "the zip lacks $needed"; status=1; }
done

LC_ALL=C
export LC_ALL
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
