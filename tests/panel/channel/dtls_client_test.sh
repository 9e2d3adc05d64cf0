#!/bin/bash
# The panel's DTLS client (Schannel, under Wine) against a native DTLS 1.2
# server that asks for a client certificate, as the page's browser does:
# with the server's fingerprint it connects and its record arrives; with
# any other fingerprint it refuses the server.
# Usage: dtls_client_test.sh WINE_RUN CHECK_EXE
set -u
run=$1 check=$2
work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" \
    -out "$work/cert.pem" -days 2 -subj /CN=page 2>/dev/null || { echo "openssl could not make a certificate"; exit 1; }
fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | cut -d= -f2)
other=$(echo "$fingerprint" | tr 0-9A-F 1-9A-F0)
failures=0

# Serves one client on a free port; its stdin stays open so that it does not stop at end of input.
start_server() {
    for attempt in 1 2 3 4 5; do
        port=$((40000 + RANDOM % 20000))
        (sleep 30 | exec openssl s_server -dtls1_2 -accept 127.0.0.1:$port -cert "$work/cert.pem" \
            -key "$work/key.pem" -Verify 1 -quiet -ign_eof >"$work/server.out" 2>"$work/server.err") &
        server_pid=$!
        sleep 0.5
        grep -q "Address already in use\|bind" "$work/server.err" || return 0
        kill $server_pid 2>/dev/null
    done
    echo "no free port for the DTLS server"
    exit 1
}

start_server
said=$("$run" "$check" "$port" "$fingerprint" "state-record-1" 2>&1)
sleep 0.5
if [[ "$said" != connected* ]] || ! grep -q "state-record-1" "$work/server.out"; then
    echo "FAILED: the right fingerprint: client said '$said'; server got '$(cat "$work/server.out")'"
    failures=$((failures + 1))
fi
kill $server_pid 2>/dev/null; wait $server_pid 2>/dev/null

start_server
said=$("$run" "$check" "$port" "$other" "state-record-2" 2>&1)
if [[ "$said" != *"does not match the fingerprint of its offer"* ]]; then
    echo "FAILED: another fingerprint: client said '$said'"
    failures=$((failures + 1))
fi
if grep -q "state-record-2" "$work/server.out"; then
    echo "FAILED: a record went to a server whose certificate did not match"
    failures=$((failures + 1))
fi
echo "$((2 - failures)) passed, $failures failed"
[ $failures -eq 0 ]
