#!/usr/bin/env bash
# small_disk.sh WINE_EXEC TEST_EXE FOLDER
# Runs the config tests that need a disk that fills up on a small tmpfs mounted at FOLDER;
# where nothing can be mounted (not root), the test is skipped (exit 77).
set -u
exec_wine=$1
tests=$2
folder=$3
mkdir -p "$folder"
if ! mount -t tmpfs -o size=1m tmpfs "$folder" 2>/dev/null; then
    echo "no tmpfs can be mounted here: skipped"
    exit 77
fi
trap 'umount "$folder"' EXIT
TAVLO_SMALL_DISK="Z:${folder//\//\\}" "$exec_wine" "$tests" --gtest_filter='ConfigFileSafety.AKeptCopy*' \
    --gtest_color=no
