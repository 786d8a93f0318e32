#!/usr/bin/env bash
# run-prefix.sh headless|desktop
# Makes the Wine prefix in $WINEPREFIX the way a Windows machine already is, for the
# run command: the .exe file class (a fresh prefix lacks it, and every program would
# show the generic file icon) and the fonts and window-manager settings of
# prepare-prefix.sh.
set -euo pipefail
mode=${1:?headless or desktop}
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wine reg add 'HKCR\.exe' /ve /d exefile /f >/dev/null 2>&1 || true
"$(dirname "$0")/prepare-prefix.sh" "$mode"
