#!/bin/sh
# Fails, naming each one, when a C or C++ source or header of the checkout is
# not as clang-format would write it. The files are those git tracks under
# the code's folders; the page's JavaScript is left to its own conventions.
# Usage: check_format.sh CLANG_FORMAT SOURCE_DIR
set -u
clang_format=$1 source=$2
command -v "$clang_format" >/dev/null 2>&1 ||
    { echo "$clang_format is missing: scripts/install-deps.sh installs it"; exit 1; }
cd "$source" || exit 1
files=$(git ls-files -- 'plugins/*' 'panel/*' 'tools/*' 'toolkit/*' 'tests/*' 'bench/*' |
    grep -E '\.(c|cpp|h|hpp)$') || { echo "no C or C++ sources found under $source"; exit 1; }
count=$(echo "$files" | wc -l)
# One run over all of them; each place it would change is a line
# "FILE:LINE:COLUMN: error: code should be clang-formatted [...]".
said=$(echo "$files" | tr '\n' '\0' | xargs -0 "$clang_format" --dry-run --Werror 2>&1)
status=$?
unformatted=$(echo "$said" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ $status -ne 0 ] && [ -z "$unformatted" ]; then
    echo "$clang_format failed:"
    echo "$said"
    exit 1
fi
if [ -n "$unformatted" ]; then
    echo "not formatted as .clang-format says ($(echo "$unformatted" | wc -l) of $count files):"
    echo "$unformatted" | sed 's/^/  /'
    echo "$clang_format -i FILE... formats them."
    exit 1
fi
echo "all $count C and C++ files formatted as .clang-format says"
