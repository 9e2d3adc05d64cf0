#!/bin/sh
# Mounts (or unmounts) a small file system at a folder of the build tree, for
# the ID-file cases that need a real one:
#   full          a 256 KB disk that the full-disk cases fill up
#   read-only     an empty folder that no file can be created in
#   coarse-times  ext2 with 1-second file times, from a 1 MB image beside it
# Where the machine does not allow mounting, the folder stays an ordinary one
# and the tests skip those cases. Usage: small_disk.sh mount|unmount FOLDER [KIND]
action=$1 folder=$2 kind=${3:-full}
mounted() { grep -qs " $(cd "$folder" 2>/dev/null && pwd -P) " /proc/mounts; }
case $action in
mount)
    mkdir -p "$folder"
    mounted && umount "$folder" 2>/dev/null
    case $kind in
    full) mount -t tmpfs -o size=256k,mode=0777 kestrova-small-disk "$folder" 2>/dev/null ;;
    read-only) mount -t tmpfs -o ro,size=16k,mode=0777 kestrova-read-only "$folder" 2>/dev/null ;;
    coarse-times)
        # 128-byte inodes keep whole seconds only; the ext2 driver says so at once.
        rm -f "$folder.img"
        truncate -s 1M "$folder.img" && mkfs.ext2 -q -F -I 128 "$folder.img" 2>/dev/null &&
            mount -t ext2 -o loop "$folder.img" "$folder" 2>/dev/null && chmod 0777 "$folder" ;;
    esac
    if mounted; then
        echo "$kind disk mounted at $folder"
    else
        rm -f "$folder.img"
        echo "no $kind disk: this machine does not allow mounting it; the cases on it are skipped"
    fi ;;
unmount)
    mounted && umount "$folder"
    rm -f "$folder.img"
    rmdir "$folder" 2>/dev/null
    exit 0 ;;
esac
exit 0
