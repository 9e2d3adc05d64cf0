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
. "$root/scripts/wine-namespace.sh"
use_own_wine_prefix wineprefix-channel >/dev/null
start_wine_namespace "kestrova-webrtc-$$" kv0 kv1 10.77.9.2
in_namespace env KESTROVA_CHANNEL_ADDRESS=10.77.9.1 "$@"
