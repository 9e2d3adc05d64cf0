#!/bin/sh
# Installs what kestrova-panel's build and its browser tests need when any is
# missing: the Boost headers, the QR code script, Chromium, Node and npm from
# Debian, then from the committed lock files the page's nosleep.js (built
# into the page) and the test driver (playwright-core, which downloads no
# browser). A quick no-op when all are there.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# nftables and iproute2: the benchmark's lossy-network section (scripts/lossy-bench.sh).
packages="libboost-dev node-qrcode-generator chromium nftables iproute2"
# dpkg-dev: dpkg-source unpacks the Debian source packages the build fetches (cmake/usrsctp.cmake).
packages="$packages dpkg-dev"
# openssl: the native DTLS server the DTLS client test talks to.
packages="$packages openssl"
# Node may come from elsewhere than Debian; only a missing one is installed.
command -v node >/dev/null 2>&1 || packages="$packages nodejs"
command -v npm >/dev/null 2>&1 || packages="$packages npm"
. "$root/scripts/debian-packages.sh"
install_missing_packages $packages

# npm ci again only when the lock file is newer than what it installed. The
# page's packages also fill npm's cache, from which the build installs them.
npm_ci() {
    if [ ! -f "$1/node_modules/.package-lock.json" ] || [ "$1/package-lock.json" -nt "$1/node_modules/.package-lock.json" ]; then
        echo "Installing $2 (npm ci in ${1#$root/})"
        (cd "$1" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}
npm_ci "$root/panel/page" "the controller page's Node packages"
npm_ci "$root/tests/panel" "the browser tests' Node packages"
