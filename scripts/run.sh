#!/usr/bin/env bash
# Installs what is missing, builds, and starts the dock under Wine in its own
# run folder (config.json lives next to Tavlo.exe). With $DISPLAY set the dock
# runs there until it is ended; without one it runs on a virtual display for a
# few seconds and a screenshot is saved.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVLO_BUILD_DIR:-$root/build}
run=${TAVLO_RUN_DIR:-$root/run}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target Tavlo updater

mkdir -p "$run"
cp "$build/bin/Tavlo.exe" "$build/bin/updater.exe" "$run/"
# A newcomer sees a real bar at once; an existing config.json is the user's.
[ -f "$run/config.json" ] || cp "$root/tools/demo-config.json" "$run/config.json"

export WINEPREFIX="$run/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
winexe="Z:${run//\//\\}\\Tavlo.exe"

if [ -n "${DISPLAY:-}" ]; then
    "$root/scripts/run-prefix.sh" desktop
    echo "Tavlo runs on $DISPLAY (end it with: WINEPREFIX=$WINEPREFIX wineserver -k)"
    wine "$winexe"
    exit 0
fi

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 num <"$fifo"
rm -f "$fifo"
export DISPLAY=":$num"
cleanup() { wineserver -k >/dev/null 2>&1 || true; kill "$xvfb" >/dev/null 2>&1 || true; }
trap cleanup EXIT
"$root/scripts/run-prefix.sh" headless
# A plain background makes the translucent bar visible on the screenshot.
xsetroot -solid '#3a6ea5' >/dev/null 2>&1 || true
wine "$winexe" >/dev/null 2>&1 &
sleep "${TAVLO_RUN_SECONDS:-6}"
# One of the demo programs runs, so its icon shows the running dot.
wine 'C:\windows\system32\winemine.exe' >/dev/null 2>&1 &
sleep 2
# Rest the pointer on the demo bar's group "工具" (the last icon of the 520-pixel bar at
# the bottom centre): the bar turns opaque, the icon grows and the group's panel opens.
xdotool mousemove 857 711 >/dev/null 2>&1 || true
sleep 1.5
shot="$run/screenshot.png"
import -window root "$shot"
echo "Tavlo ran for ${TAVLO_RUN_SECONDS:-6} s on a virtual display; screenshot: $shot"
