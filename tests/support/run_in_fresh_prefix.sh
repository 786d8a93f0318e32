#!/usr/bin/env bash
# run_in_fresh_prefix.sh SESSION_DIR NAME PROGRAM [ARGUMENTS...]
# Runs a Windows program in a fresh Wine prefix SESSION_DIR/NAME, made as the run command makes its own,
# on the test session's display; the prefix and everything running in it go away afterwards.
set -euo pipefail
session=$1
name=$2
shift 2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
export WINEPREFIX="$session/$name" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
DISPLAY=$(cat "$session/display")
export DISPLAY
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
"$scripts/run-prefix.sh" headless
wine "$@"
