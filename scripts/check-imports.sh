#!/usr/bin/env bash
# check-imports.sh EXE...: fails when a program imports a MinGW runtime DLL
# (it must run on a Windows machine that has only the system's DLLs).
set -u
status=0
for exe in "$@"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
    bad=$(printf '%s\n' "$dlls" | grep -iE '^(libgcc|libstdc\+\+|libwinpthread|zlib|libz|libssp)' || true)
    if [ -n "$bad" ]; then
        echo "$exe imports: $bad"
        status=1
    else
        echo "$exe imports only: $(printf '%s ' $dlls)"
    fi
done
exit $status
