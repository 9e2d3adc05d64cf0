#!/bin/sh
# Mounts (or unmounts) a 256 KB file system at a folder of the build tree, so
# that the full-disk test meets a disk that really fills up. Where the machine
# does not allow mounting, the folder stays an ordinary one and the test skips
# that case. Usage: small_disk.sh mount|unmount FOLDER
action=$1 folder=$2
mounted() { grep -qs " $(cd "$folder" 2>/dev/null && pwd -P) " /proc/mounts; }
case $action in
mount)
    mkdir -p "$folder"
    mounted && umount "$folder" 2>/dev/null
    if mount -t tmpfs -o size=256k,mode=0777 kestrova-small-disk "$folder" 2>/dev/null; then
        echo "small disk mounted at $folder"
    else
        echo "no small disk: this machine does not allow mounting; the full-disk case on it is skipped"
    fi ;;
unmount)
    mounted && umount "$folder"
    rmdir "$folder" 2>/dev/null
    exit 0 ;;
esac
exit 0
