#!/usr/bin/env bash
# prepare-prefix.sh headless|desktop
# Settings of the Wine prefix in $WINEPREFIX that both the test session and the run
# command need; wine, wineserver and $DISPLAY are the caller's.
#   - Chinese in the system's own fonts: menus, captions, message boxes and dialogs
#     use Tahoma and "MS Shell Dlg", which have no Chinese; a font link to the host's
#     CJK font fills them in, and "Microsoft YaHei UI" is replaced by it.
#   - headless: no window manager runs, so Wine must not wait for one (hiding or
#     destroying a shown window would take 2 s each); desktop: the user's window
#     manager is in charge.
set -euo pipefail
mode=${1:?headless or desktop}
cjk_file=wqy-microhei.ttc
cjk_face="WenQuanYi Micro Hei"

# A REG_MULTI_SZ value as a .reg file holds it: UTF-16LE bytes in hex, ending in two nulls
# (regedit takes them as they are only from a file that is itself UTF-16).
multi_sz() {
    local bytes
    bytes=$(printf '%s\0\0' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
    printf 'hex(7):%s' "$bytes"
}

text=$(mktemp)
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$text" "$reg"' EXIT
{
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\n'
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Microsoft Sans Serif"; do
        printf '"%s"=%s\n' "$face" "$(multi_sz "$cjk_file,$cjk_face")"
    done
    printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n'
    printf '"Microsoft YaHei UI"="%s"\n' "$cjk_face"
    printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n'
    if [ "$mode" = headless ]; then
        printf '"Managed"="N"\n'
    else
        printf '"Managed"=-\n'
    fi
} >"$text"
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$text"; } >"$reg"
# Quiet, winepath too: the first Wine program after a server starts starts the desktop's
# own processes, and they keep its output open for as long as the server runs.
wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
