#!/bin/sh
# Holds a built plug-in under a size ceiling. A statically linked C++ runtime
# (exception support, winpthread: about 150 KB) or MinGW's own printf and
# scanf (about 60 KB) shows in no import table, only in the size.
# With README, also checks that every "NAME under N bytes" it says of this
# DLL quotes this ceiling (and that it says one), so that its figure stays true.
# Usage: check_dll_size.sh DLL CEILING_BYTES [README]
dll=$1 ceiling=$2 readme=${3:-}
size=$(wc -c < "$dll") || { echo "cannot read $dll"; exit 1; }
if [ "$size" -gt "$ceiling" ]; then
    echo "$dll: $size bytes, over its ceiling of $ceiling bytes: has a runtime been linked in?"
    exit 1
fi
echo "$dll: $size bytes, within its ceiling of $ceiling bytes"
[ -n "$readme" ] || exit 0

name=$(basename "$dll" .dll)
quoted=$(grep -o "$name under [0-9,]* bytes" "$readme" | sed 's/.* under \([0-9,]*\) bytes/\1/' | tr -d ,)
[ -n "$quoted" ] || { echo "$readme quotes no ceiling for $name (\"$name under N bytes\")"; exit 1; }
for figure in $quoted; do
    [ "$figure" = "$ceiling" ] ||
        { echo "$readme says $name stays under $figure bytes; its ceiling is $ceiling"; exit 1; }
done
