#!/bin/sh
# Installs the cross compilers, Wine (64- and 32-bit), CMake and the GoogleTest
# sources when any is missing; a quick no-op when all are there.
set -e
packages="cmake make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 googletest zip unzip"

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
        || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || $as_root dpkg --add-architecture i386
$as_root apt-get update -q
$as_root apt-get install -y -q --no-install-recommends $missing
