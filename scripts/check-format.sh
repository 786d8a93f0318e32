#!/usr/bin/env bash
# check-format.sh SOURCE_DIR
# Every C++ file of src/, tests/ and bench/ is as clang-format (repo .clang-format) writes it.
set -euo pipefail
root=$(cd "${1:?source folder}" && pwd)
format=$(command -v clang-format || command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "clang-format is not installed (scripts/install-deps.sh installs it)"
    exit 1
fi
cd "$root"
mapfile -t files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if "$format" --dry-run -Werror "${files[@]}"; then
    echo "${#files[@]} files formatted as .clang-format says"
else
    echo "run clang-format -i on the files above"
    exit 1
fi
