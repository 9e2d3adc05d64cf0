# Sourced: points Wine at the project's prefix, headless and without the
# Mono/Gecko install prompts. The prefix is KESTROVA_WINEPREFIX when set (the
# benchmarks' own), else the user's WINEPREFIX when set (so that a game in
# that prefix shares the block with the programs run here), else the
# project's own under build/, never Wine's default ~/.wine.
KESTROVA_WINEPREFIX=${KESTROVA_WINEPREFIX:-${WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}}
WINEPREFIX=$KESTROVA_WINEPREFIX
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES="mscoree,mshtml="
export KESTROVA_WINEPREFIX WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
# Wine turns Windows file names into Unix ones in the locale's character set:
# without a UTF-8 locale a name with non-ASCII characters cannot exist. Debian
# always ships C.UTF-8.
LC_ALL=C.UTF-8
export LC_ALL
