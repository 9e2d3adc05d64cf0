# Sourced by the install scripts: install_missing_packages PACKAGE... installs
# with apt-get those of the named Debian packages that are not installed yet,
# with sudo when not root, and adds the i386 architecture first when a
# PACKAGE:i386 is among them. A quick no-op when all are there.
install_missing_packages() {
    missing=""
    for package; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
            || missing="$missing $package"
    done
    [ -z "$missing" ] && return 0

    echo "Installing:$missing"
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    export DEBIAN_FRONTEND=noninteractive
    case "$missing" in
        *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $as_root dpkg --add-architecture i386 ;;
    esac
    $as_root apt-get update -q
    $as_root apt-get install -y -q --no-install-recommends $missing
}
