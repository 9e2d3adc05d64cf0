#!/bin/sh
# Installs clang 16 with its sanitizer and libFuzzer runtimes, for the
# native tree (make fuzz, and the native tests in make test), when missing.
set -e
packages="clang-16 libclang-rt-16-dev"
. "$(dirname "$0")/debian-packages.sh"
install_missing_packages $packages
