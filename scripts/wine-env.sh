# Sourced: points Wine at the project's own prefix, headless and without the
# Mono/Gecko install prompts.
KESTROVA_WINEPREFIX=${KESTROVA_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}
WINEPREFIX=$KESTROVA_WINEPREFIX
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml="
export KESTROVA_WINEPREFIX WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
