# Sourced, after wine-env.sh: one wineserver for the whole run, which the
# block, the keys and the debugger output of every program share.
#
#   start_wine_session            use a server of this prefix that runs already
#   start_wine_session exclusive  refuse (exit 1) when one runs already
#
# A server this script starts is stopped however the script ends (found
# through our own prefix, so never anyone else's); one that ran already is
# left running for whoever started it.

wine_session_started=no

stop_wine_session() {
    if [ "$wine_session_started" = yes ]; then
        wineserver -k 2>/dev/null || true
        wine_session_started=no
    fi
}

start_wine_session() {
    if wineserver -p </dev/null >/dev/null 2>&1; then
        wine_session_started=yes
        trap stop_wine_session EXIT
        trap 'exit 130' INT
        trap 'exit 143' TERM
    elif [ "${1:-}" = exclusive ]; then
        echo "a wineserver already runs for $WINEPREFIX (another run?); not starting beside it" >&2
        exit 1
    fi
    # Wine's background services start with the first program of a session
    # and would keep our output pipes open: start them here, detached.
    wine wineboot </dev/null >/dev/null 2>&1
}
