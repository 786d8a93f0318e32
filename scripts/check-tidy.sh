#!/usr/bin/env bash
# check-tidy.sh BUILD_DIR
# Runs clang-tidy (checks in .clang-tidy) over every source file of src/ in the build's
# compile database, in parallel, parsing them as the MinGW target they are built for.
# TAVLO_TIDY_JOBS sets the number of parallel runs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
jobs=${TAVLO_TIDY_JOBS:-$(nproc)}

tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
    echo "clang-tidy is not installed (scripts/install-deps.sh installs it)"
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "$build/compile_commands.json is missing: configure the build with CMake first"
    exit 1
fi

# Clang finds neither the posix flavour of MinGW's libstdc++ nor, without the target, the
# MinGW headers; both come from the cross compiler itself. GCC's own folders (intrinsics,
# fixed headers) are left out: clang brings its own.
cxx=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p;T;q' "$build/compile_commands.json")
target=$("$cxx" -dumpmachine)
gcc_internal=$(realpath -m "$("$cxx" -print-file-name=include)")
args=(--extra-arg=--target="$target" --extra-arg=-nostdlibinc)
while IFS= read -r dir; do
    dir=$(realpath -m "$dir")
    case "$dir" in
        "$gcc_internal" | "$gcc_internal"-fixed) ;;
        */include/c++*) args+=(--extra-arg=-isystem"$dir") ;;
        *) args+=(--extra-arg=-idirafter"$dir") ;;
    esac
done < <("$cxx" -xc++ -E -v /dev/null 2>&1 >/dev/null | sed -n '/^#include <\.\.\.>/,/^End of search list/p' | sed -n 's/^ //p')

files=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" | grep "^$root/src/" | sort -u)
count=$(wc -l <<<"$files")
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

start=$(date +%s)
# One log per file, shown in file order afterwards, so that parallel runs don't interleave.
status=0
xargs -P"$jobs" -I{} sh -c 'out="$1"/$(echo "$2" | tr / _).log; shift 2; "$@" >"$out" 2>&1 || echo failed >>"$out.failed"' \
    _ "$logs" {} "$tidy" -p "$build" --quiet --header-filter="^$root/src/" "${args[@]}" {} <<<"$files" || status=1
elapsed=$(($(date +%s) - start))

failed=0
while IFS= read -r file; do
    log="$logs/$(echo "$file" | tr / _).log"
    # Clang's own tally lines say nothing the findings don't.
    grep -vE '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?generated\.$' "$log" || true
    if [ -e "$log.failed" ]; then failed=$((failed + 1)); fi
done <<<"$files"
findings=$(cat "$logs"/*.log | { grep -E '^/.*: (warning|error): ' || true; } | sort -u | wc -l)
echo "clang-tidy: $count files, $jobs in parallel, ${elapsed}s; $findings findings, $failed files failed"
[ $status -eq 0 ] && [ $failed -eq 0 ]
