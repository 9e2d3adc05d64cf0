#!/bin/sh
# Holds a built plug-in under a size ceiling. A statically linked C++ runtime
# (exception support, winpthread: about 150 KB) or MinGW's own printf and
# scanf (about 60 KB) shows in no import table, only in the size.
# Usage: check_dll_size.sh DLL CEILING_BYTES
dll=$1 ceiling=$2
size=$(wc -c < "$dll") || { echo "cannot read $dll"; exit 1; }
if [ "$size" -gt "$ceiling" ]; then
    echo "$dll: $size bytes, over its ceiling of $ceiling bytes: has a runtime been linked in?"
    exit 1
fi
echo "$dll: $size bytes, within its ceiling of $ceiling bytes"
