#!/usr/bin/env bash
# wine-session.sh start|stop STATE_DIR [KIND]
# start: a private Wine prefix, a virtual X display and one persistent
#        wineserver, so test processes start warm and share named objects.
# stop:  ends the wineserver and the display.
# KIND (the same at start and stop):
#   plain         one 1280x1024 screen at 96 DPI (the default)
#   two-monitors  a 1280x800 primary and a 1920x1080 monitor to its right: Xephyr with
#                 two Xinerama screens, nested in Xvfb; Wine reads the monitors from
#                 Xinerama (it cannot see them through Xephyr's RandR)
#   dpi144        one 1280x800 screen at 144 DPI; the display's RandR also offers
#                 1024x768 and 1920x1080, so a program can change the display size
set -u
cmd=${1:?start or stop}
state=${2:?state folder}
kind=${3:-plain}
case "$kind" in
plain | two-monitors | dpi144) ;;
*)
    echo "wine-session: unknown kind $kind" >&2
    exit 2
    ;;
esac
mkdir -p "$state"
state=$(cd "$state" && pwd)
export WINEPREFIX="$state/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

stop_session() {
    if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1; fi
    for server in xephyr xvfb; do
        if [ -s "$state/$server.pid" ]; then
            kill "$(cat "$state/$server.pid")" >/dev/null 2>&1
            rm -f "$state/$server.pid"
        fi
    done
    rm -f "$state/display"
}

# start_server NAME COMMAND...: starts an X server that reports its display number
# on descriptor 3, and records its pid; prints the display.
start_server() {
    local name=$1 fifo="$state/$1.displayfd" pid num
    shift
    rm -f "$fifo"
    mkfifo "$fifo"
    setsid "$@" -displayfd 3 -nolisten tcp -noreset 3>"$fifo" </dev/null >"$state/$name.log" 2>&1 &
    pid=$!
    read -r -t 20 num <"$fifo"
    rm -f "$fifo"
    if [ -z "${num:-}" ]; then
        echo "wine-session: $name did not start (see $state/$name.log)" >&2
        kill "$pid" >/dev/null 2>&1
        return 1
    fi
    echo "$pid" >"$state/$name.pid"
    echo ":$num"
}

# xrandr_mode DISPLAY WIDTH HEIGHT: offers one more mode on Xvfb's single output.
xrandr_mode() {
    local name="$2x$3"
    DISPLAY=$1 xrandr --newmode "$name" 0 "$2" 0 0 0 "$3" 0 0 0 >/dev/null 2>&1
    DISPLAY=$1 xrandr --addmode screen "$name"
}

# pointer_at DISPLAY X Y: whether the display's pointer is at X,Y.
pointer_at() {
    [ "$(DISPLAY=$1 xdotool getmouselocation 2>/dev/null | cut -d' ' -f1,2)" = "x:$2 y:$3" ]
}

# free_pointer DISPLAY: a new Xephyr keeps the pointer inside a rectangle of its first
# screen's size on every screen (on the second monitor it stops at 2559,799), until some
# client grabs the pointer confined to the root window. xwininfo's click-to-select grab
# does that; a click ends it. The pointer is left in the primary monitor's centre.
free_pointer() {
    local display=$1 pid _
    DISPLAY=$display xdotool mousemove 3199 1079 >/dev/null 2>&1
    if pointer_at "$display" 3199 1079; then
        DISPLAY=$display xdotool mousemove 640 400 >/dev/null 2>&1
        return 0
    fi
    DISPLAY=$display timeout 20 xwininfo >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        sleep 0.1
        DISPLAY=$display xdotool click 1 >/dev/null 2>&1
        kill -0 "$pid" 2>/dev/null || break
    done
    wait "$pid" 2>/dev/null
    DISPLAY=$display xdotool mousemove 3199 1079 >/dev/null 2>&1
    pointer_at "$display" 3199 1079 || return 1
    DISPLAY=$display xdotool mousemove 640 400 >/dev/null 2>&1
}

start_display() {
    local display host
    case "$kind" in
    plain)
        display=$(start_server xvfb Xvfb -screen 0 1280x1024x24) || return 1
        ;;
    two-monitors)
        # The host only carries Xephyr's two windows; Wine draws into Xephyr's own screens.
        host=$(start_server xvfb Xvfb -screen 0 3200x1080x24) || return 1
        display=$(DISPLAY=$host start_server xephyr Xephyr +xinerama -screen 1280x800+0+0 -screen 1920x1080+1280+0) || return 1
        free_pointer "$display" || {
            echo "wine-session: the pointer cannot reach the second monitor of $display" >&2
            return 1
        }
        ;;
    dpi144)
        # The frame buffer is the largest mode; the screen starts at 1280x800.
        display=$(start_server xvfb Xvfb -screen 0 1920x1080x24) || return 1
        if ! xrandr_mode "$display" 1280 800 || ! xrandr_mode "$display" 1024 768 ||
            ! DISPLAY=$display xrandr --output screen --mode 1280x800; then
            echo "wine-session: the display modes could not be set" >&2
            return 1
        fi
        ;;
    esac
    echo "$display" >"$state/display"
}

case "$cmd" in
start)
    stop_session
    start_display || {
        stop_session
        exit 1
    }
    DISPLAY=$(cat "$state/display")
    export DISPLAY
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >"$state/wineboot.log" 2>&1
    fi
    # The server puts itself in the background once it listens, so whatever runs next finds it.
    setsid -w wineserver -p </dev/null >>"$state/wineserver.log" 2>&1
    # A crashing test must fail at once, not wait in Wine's debugger for the ctest time-out.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d false /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1
    case "$kind" in
    two-monitors)
        # Through RandR Wine would see Xephyr's one output; Xinerama gives it both screens.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f >/dev/null 2>&1
        ;;
    dpi144)
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
        ;;
    esac
    if [ "$kind" != plain ]; then
        # The display devices and the DPI are read when the server's desktop starts.
        wineserver -k >/dev/null 2>&1
        wineserver -w >/dev/null 2>&1
        setsid -w wineserver -p </dev/null >>"$state/wineserver.log" 2>&1
    fi
    # Readable Chinese in the system fonts, and no waiting for a window manager that never
    # answers. Its Wine programs also start the desktop's own processes, quietly: started by
    # a test, they would hold its output open for as long as the server runs.
    "$(dirname "$0")/prepare-prefix.sh" headless
    echo "wine session ($kind): prefix $WINEPREFIX, display $DISPLAY"
    ;;
stop)
    stop_session
    echo "wine session stopped"
    ;;
*)
    echo "usage: $0 start|stop STATE_DIR [plain|two-monitors|dpi144]" >&2
    exit 2
    ;;
esac
