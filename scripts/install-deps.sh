#!/bin/sh
# Installs the cross compilers, Wine (64- and 32-bit), CMake with Ninja and
# ccache, the GoogleTest sources and clang-format 16 (the formatting test)
# when any is missing; a quick no-op when all are there.
set -e
packages="cmake ninja-build ccache make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 googletest clang-format-16 zip unzip"
. "$(dirname "$0")/debian-packages.sh"
install_missing_packages $packages
