#!/bin/bash
# Runs a command inside a network namespace of its own with a veth address
# (10.77.9.1; Chromium gathers no ICE candidate on loopback alone) and a
# Wine prefix and server of its own, as root; without root, or where the
# machine does not allow namespaces, it says so and passes as skipped.
# Whatever it makes is removed however it ends.
# Usage: channel_namespace.sh COMMAND...
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
skip() {
    echo "skipped: $1"
    exit 0
}
[ "$(id -u)" -eq 0 ] || skip "the direct channel's browser test needs root, for a network namespace"
command -v ip >/dev/null 2>&1 || skip "iproute2 is not installed"
KESTROVA_WINEPREFIX=$root/build/wineprefix-channel
export KESTROVA_WINEPREFIX
"$root/scripts/wine-prefix.sh" >/dev/null
. "$root/scripts/wine-env.sh"

namespace=kestrova-webrtc-$$
ip netns add "$namespace" 2>/dev/null || skip "this machine does not let root make a network namespace"
in_namespace() { ip netns exec "$namespace" "$@"; }
finish() {
    in_namespace wineserver -k 2>/dev/null || true
    ip netns delete "$namespace" 2>/dev/null || true
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
in_namespace ip link set lo up
in_namespace ip link add kv0 type veth peer name kv1 || skip "veth links cannot be made here"
in_namespace ip addr add 10.77.9.1/24 dev kv0
in_namespace ip addr add 10.77.9.2/24 dev kv1
in_namespace ip link set kv0 up
in_namespace ip link set kv1 up
in_namespace wineserver -p
in_namespace wine wineboot </dev/null >/dev/null 2>&1
in_namespace env KESTROVA_CHANNEL_ADDRESS=10.77.9.1 "$@"
