#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tavlo.
set -euo pipefail
packages=(
    cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    nlohmann-json3-dev googletest
    wine wine64 xvfb xserver-xephyr xauth x11-utils x11-xserver-utils imagemagick xdotool
    python3 python3-yaml openssl zip unzip curl time fonts-wqy-microhei nsis
    clang-tidy clang-format
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
