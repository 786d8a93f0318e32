#!/usr/bin/env bash
# wine-session.sh start|stop STATE_DIR
# start: a private Wine prefix, a virtual X display and one persistent
#        wineserver, so test processes start warm and share named objects.
# stop:  ends the wineserver and the display.
set -u
cmd=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"
state=$(cd "$state" && pwd)
export WINEPREFIX="$state/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

stop_session() {
    if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1; fi
    if [ -s "$state/xvfb.pid" ]; then
        kill "$(cat "$state/xvfb.pid")" >/dev/null 2>&1
        rm -f "$state/xvfb.pid"
    fi
    rm -f "$state/display"
}

start_display() {
    local fifo="$state/displayfd" pid num
    rm -f "$fifo"
    mkfifo "$fifo"
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$fifo" </dev/null >"$state/xvfb.log" 2>&1 &
    pid=$!
    read -r -t 20 num <"$fifo"
    rm -f "$fifo"
    if [ -z "${num:-}" ]; then
        echo "wine-session: Xvfb did not start (see $state/xvfb.log)" >&2
        kill "$pid" >/dev/null 2>&1
        return 1
    fi
    echo "$pid" >"$state/xvfb.pid"
    echo ":$num" >"$state/display"
}

case "$cmd" in
start)
    stop_session
    start_display || exit 1
    DISPLAY=$(cat "$state/display")
    export DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >"$state/wineboot.log" 2>&1
    fi
    setsid wineserver -p </dev/null >"$state/wineserver.log" 2>&1 &
    # A crashing test must fail at once, not wait in Wine's debugger for the ctest time-out.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d false /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
    # Readable Chinese in the system fonts, and no waiting for a window manager that never answers.
    "$(dirname "$0")/prepare-prefix.sh" headless
    echo "wine session: prefix $WINEPREFIX, display $DISPLAY"
    ;;
stop)
    stop_session
    echo "wine session stopped"
    ;;
*)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac
