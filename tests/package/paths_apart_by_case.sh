#!/bin/sh
# Checks that no two tracked paths (files or the folders above them) differ
# only by letter case: a clone onto a case-insensitive file system, the
# default on Windows and macOS, could not hold both.
# Usage: paths_apart_by_case.sh SOURCE_DIR
set -u
files=$(git -C "$1" ls-files) || { echo "$1 is not a git checkout"; exit 1; }
echo "$files" | awk -F/ '
    { path = ""; for (i = 1; i <= NF; i++) { path = path (i > 1 ? "/" : "") $i; print path } }' | sort -u | awk '
    {
        folded = tolower($0)
        if (folded in seen) { print "\"" seen[folded] "\" and \"" $0 "\" differ only by case"; clash = 1 }
        else seen[folded] = $0
    }
    END {
        if (!clash) print NR " tracked paths, no two differing only by case"
        exit clash
    }'
