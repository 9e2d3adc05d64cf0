#!/bin/sh
# Runs a Windows program under Wine in the project's own prefix.
. "$(dirname "$0")/../scripts/wine-env.sh"
exec wine "$@"
