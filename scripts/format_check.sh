#!/usr/bin/env bash
# Fails when a tracked C++ source differs from .clang-format; `--fix` rewrites
# them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "format check: run 'bash scripts/format_check.sh --fix'" >&2
    exit 1
fi
echo "format check: ${#files[@]} files clean"
