#!/usr/bin/env bash
# Sets up, builds and runs the board simulator; arguments go to boardsim
# (none: the built-in demo). Paths in them are taken from where you run it.
# With BOARDSIM set to a boardsim binary, runs that one and builds nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -z "${BOARDSIM:-}" ]; then
    (
        cd "$root"
        bash scripts/setup.sh sim
        cmake --preset host >/dev/null
        cmake --build --preset host --target boardsim firmware_host >&2
    )
    BOARDSIM="$root/build/host/tools/boardsim"
fi
exec "$BOARDSIM" "$@"
