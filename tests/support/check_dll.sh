#!/bin/sh
# Checks a built plug-in as a user's machine would meet it: its machine type,
# exactly the interface's export names (undecorated), and an import table of
# system DLLs only, so no runtime DLL of the compiler can ever be missing.
# Usage: check_dll.sh OBJDUMP DLL MACHINE_FORMAT EXPORT...
objdump=$1 dll=$2 format=$3
shift 3
status=0
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }

echo "$dump" | grep -q "file format $format\$" || {
    echo "$dll: expected file format $format, got: $(echo "$dump" | grep 'file format')"
    status=1
}

expected=$(printf '%s\n' "$@" | sort)
actual=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] \(\S*\)$/\1/p' | sort)
if [ "$expected" != "$actual" ]; then
    echo "$dll: exports differ from the interface"
    echo "expected:"; echo "$expected"
    echo "actual:"; echo "$actual"
    status=1
fi

system_dlls="kernel32.dll user32.dll winmm.dll msvcrt.dll advapi32.dll bcrypt.dll ws2_32.dll mswsock.dll iphlpapi.dll shell32.dll"
# The panel's data channel: certificates and DTLS.
system_dlls="$system_dlls crypt32.dll secur32.dll"
for imported in $(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    case " $system_dlls " in
        *" $imported "*) ;;
        *) echo "$dll imports a non-system DLL: $imported"; status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "$dll: $format, $# exports, system imports only"
exit $status
