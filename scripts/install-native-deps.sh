#!/bin/sh
# Installs clang 16 with its sanitizer and libFuzzer runtimes, for the
# native tree (make fuzz, and the native tests in make test), when missing.
set -e
packages="clang-16 libclang-rt-16-dev"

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
$as_root apt-get update -q
$as_root apt-get install -y -q --no-install-recommends $missing
