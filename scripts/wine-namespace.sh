# Sourced, by a script that has set root to the project's folder and defined
# skip (says why and exits 0): Wine programs in a network namespace of their
# own. Wine makes a program's sockets, and lists the interfaces, in its
# wineserver, so that server must start inside the namespace, from a prefix
# that no server outside it serves.
#
#   use_own_wine_prefix FOLDER
#       the prefix build/FOLDER, created once, with none of its servers running
#   start_wine_namespace NAME VETH PEER [PEER_ADDRESS]
#       the namespace NAME, with lo up and the veth VETH at 10.77.9.1/24
#       (Chromium gathers no ICE candidate on loopback alone), its other end
#       PEER up too, at PEER_ADDRESS/24 when given; then the prefix's server
#       started inside. Skips where the namespace or the veth cannot be made.
#
# in_namespace COMMAND... runs a command inside. The namespace and the server
# are removed however the script ends. A caller that needs more defines,
# after sourcing this:
#   namespace_ready    run before the server starts: checks, and the files
#                      the server must see
#   namespace_cleanup  run first when the script ends

wine_namespace=

namespace_ready() { :; }
namespace_cleanup() { :; }

in_namespace() { ip netns exec "$wine_namespace" "$@"; }

use_own_wine_prefix() {
    KESTROVA_WINEPREFIX=$root/build/$1
    export KESTROVA_WINEPREFIX
    "$root/scripts/wine-prefix.sh" || exit
    . "$root/scripts/wine-env.sh"
    # A server left from a run that was killed would serve this run's
    # programs from inside the old namespace.
    wineserver -k 2>/dev/null || true
}

finish_wine_namespace() {
    namespace_cleanup || true
    in_namespace wineserver -k 2>/dev/null || true
    ip netns delete "$wine_namespace" 2>/dev/null || true
}

start_wine_namespace() {
    ip netns add "$1" 2>/dev/null || skip "this machine does not let root make a network namespace"
    wine_namespace=$1
    trap finish_wine_namespace EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    in_namespace ip link set lo up || exit
    in_namespace ip link add "$2" type veth peer name "$3" || skip "veth links cannot be made here"
    in_namespace ip addr add 10.77.9.1/24 dev "$2" || exit
    if [ -n "${4:-}" ]; then
        in_namespace ip addr add "$4/24" dev "$3" || exit
    fi
    { in_namespace ip link set "$2" up && in_namespace ip link set "$3" up; } || exit
    namespace_ready
    in_namespace wineserver -p || exit
    in_namespace wine wineboot </dev/null >/dev/null 2>&1 || exit
}
