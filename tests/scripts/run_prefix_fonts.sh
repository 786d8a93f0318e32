#!/usr/bin/env bash
# run_prefix_fonts.sh SESSION_DIR CHECK_EXE
# Makes a fresh prefix as the run command makes its own, then runs the font check in it
# on the test session's display.
set -euo pipefail
session=$1
check=$2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
export WINEPREFIX="$session/run-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
DISPLAY=$(cat "$session/display")
export DISPLAY
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
"$scripts/run-prefix.sh" headless
wine "$check"
