#!/bin/sh
# fetch-debian-source.sh PACKAGE CACHE_DIR SOURCE_DIR: unpacks Debian's
# source package PACKAGE (bookworm) into SOURCE_DIR. apt fetches it through a
# source list of its own under CACHE_DIR, so the machine's apt configuration
# is neither read nor changed; apt checks the archive's signature and the
# .dsc checksums, dpkg-source the files against the .dsc. The download stays
# in CACHE_DIR, so a second build fetches nothing.
set -e
package=$1 cache=$2 source=$3
[ -n "$package" ] && [ -n "$cache" ] && [ -n "$source" ] || { echo "usage: $0 PACKAGE CACHE_DIR SOURCE_DIR" >&2; exit 2; }
mkdir -p "$cache/sources.list.d" "$cache/lists/partial" "$cache/apt-cache/archives/partial" "$cache/$package"
cat >"$cache/sources.list.d/debian-src.sources" <<LIST
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
# As root, apt would hand the download to its _apt user, who cannot write here.
sandbox=""
[ "$(id -u)" -ne 0 ] || sandbox="-o APT::Sandbox::User=root"
apt_private() {
    apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$cache/sources.list.d" \
        -o Dir::State::Lists="$cache/lists" -o Dir::Cache="$cache/apt-cache" \
        $sandbox "$@"
}
if ! ls "$cache/$package"/*.dsc >/dev/null 2>&1; then
    ls "$cache/lists"/*Sources* >/dev/null 2>&1 || apt_private update >/dev/null
    (cd "$cache/$package" && apt_private source --download-only "$package" >/dev/null)
fi
rm -rf "$source"
# The uploader's key is not on every machine (debian-keyring); apt has
# already checked the .dsc through the archive's signed index, so that
# warning is kept to the log.
dpkg-source -x "$(ls "$cache/$package"/*.dsc | head -n 1)" "$source" >"$cache/$package.unpack.log" 2>&1 \
    || { cat "$cache/$package.unpack.log" >&2; exit 1; }
