#!/bin/sh
# Checks the object files of a plug-in for what would need the C++ runtime or
# run code at load time: static constructors (a .ctors section), guard
# variables of function-local statics, and references to the exception
# runtime (throw, personality routine, unwinder).
# Usage: check_plugin_objects.sh NM OBJECT...
nm=$1
shift
status=0
for object in "$@"; do
    found=$("$nm" "$object" | grep -E '\.ctors|GLOBAL__sub_I|_ZGV|__cxa_|__gxx_personality|_Unwind_') || true
    if [ -n "$found" ]; then
        echo "$object needs the C++ runtime or runs code at load time:"
        echo "$found"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$# objects: no static constructors, no guard variables, no exception runtime"
exit $status
