# Sourced: points Wine at the project's own prefix, headless and without the
# Mono/Gecko install prompts.
KESTROVA_WINEPREFIX=${KESTROVA_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}
WINEPREFIX=$KESTROVA_WINEPREFIX
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml="
export KESTROVA_WINEPREFIX WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Wine turns Windows file names into Unix ones in the locale's character set:
# without a UTF-8 locale a name with non-ASCII characters cannot exist. Debian
# always ships C.UTF-8.
LC_ALL=C.UTF-8
export LC_ALL
