#!/bin/sh
# Installs what kestrova-panel's build and its browser tests need when any is
# missing: the Boost headers, the QR code script, Chromium, Node and npm from
# Debian, then the test driver (playwright-core, which downloads no browser)
# from the committed lock file. A quick no-op when all are there.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
packages="libboost-dev node-qrcode-generator chromium"
# Node may come from elsewhere than Debian; only a missing one is installed.
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
        || missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $as_root apt-get update -q
    $as_root apt-get install -y -q --no-install-recommends $missing
fi

tests=$root/tests/panel
if [ ! -f "$tests/node_modules/.package-lock.json" ] || [ "$tests/package-lock.json" -nt "$tests/node_modules/.package-lock.json" ]; then
    echo "Installing the browser tests' Node packages (npm ci)"
    (cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)
fi
