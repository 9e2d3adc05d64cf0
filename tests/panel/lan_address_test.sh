#!/bin/sh
# The panel finds the PC's network address from its interfaces, even where
# the PC's host name resolves to a loopback address only (127.0.1.1, as on a
# stock Debian install, which Wine asks): inside a network namespace with a
# veth at 10.77.9.1/24 and a hosts file that maps the host name to
# 127.0.1.1, it prints that address and its QR code; with the veth down it
# prints no QR code and says why. Without root, or where namespaces cannot
# be made, it says so and passes.
#   $1  kestrova-panel.exe
set -e
panel=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
    echo "skipped: $1"
    exit 0
}
fail() {
    echo "FAILED: $1"
    echo "--- the panel said:"
    cat "$out"
    exit 1
}
[ "$(id -u)" -eq 0 ] || skip "it needs root, for a network namespace"
command -v ip >/dev/null 2>&1 || skip "iproute2 is not installed (scripts/install-panel-deps.sh installs it)"

. "$root/scripts/wine-namespace.sh"
use_own_wine_prefix wineprefix-addresses
namespace=kestrova-panelnet-$$
name=$(hostname)
out=
# ip netns exec puts /etc/netns/NAME/hosts in the place of /etc/hosts; it
# must be there before the wineserver starts.
namespace_ready() {
    mkdir -p "/etc/netns/$namespace"
    printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$name" >"/etc/netns/$namespace/hosts"
    in_namespace getent hosts "$name" | grep -q '^127\.0\.1\.1 ' || skip "the namespace's hosts file does not apply here"
}
namespace_cleanup() {
    rm -rf "/etc/netns/$namespace" "$out"
    rmdir /etc/netns 2>/dev/null || true
}
start_wine_namespace "$namespace" v0 v1
out=$(mktemp)

# Its input a pipe that closes, the panel prints its start-up lines and stops.
run_panel() {
    : | in_namespace timeout 120 wine "$panel" --port 0 --keys off >"$out" 2>&1 || fail "the panel exited with $?"
    tr -d '\r' <"$out" >"$out.plain" && mv "$out.plain" "$out"
}

run_panel
grep -Eq '^  http://10\.77\.9\.1:[0-9]+/\?code=[a-z0-9]{16}$' "$out" || fail "no URL with the veth's address"
grep -Eq '^QR code of http://10\.77\.9\.1:[0-9]+/\?code=[a-z0-9]{16} for a phone.s camera: open$' "$out" ||
    fail "no QR code of the veth's address"
grep -q 'QR code of http://localhost' "$out" && fail "a QR code of an address on this PC only"
grep -q '127\.0\.1\.1' "$out" && fail "the host name's loopback address was offered"
echo "with the veth up: $(grep '^QR code of' "$out")"

in_namespace ip link set v0 down
run_panel
grep -q '^QR code of' "$out" && fail "a QR code with no address a phone can reach"
grep -q '^No address a phone can reach, so no QR code: this PC has no network connection with an IPv4 address' "$out" ||
    fail "the missing network is not named"
grep -Eq '^  http://localhost:[0-9]+/pair\?code=[a-z0-9]{16}&url=[^ ]+&why=network&lan=0$' "$out" ||
    fail "the pairing page is not told why"
echo "with the veth down: $(grep '^No address' "$out")"
