#!/usr/bin/env bash
# Sets up, builds and runs the board simulator; arguments go to boardsim
# (none: the built-in demo). Paths in them are taken from where you run it.
#   bash scripts/boardsim.sh [ARGS]            the everyday build (preset host, build/host)
#   bash scripts/boardsim.sh --release [ARGS]  the release build (preset release, build/release):
#                                              link-time and profile-guided optimisation, the
#                                              build the speed figures are measured on
# With BOARDSIM set to a boardsim binary, runs that one and builds nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset=host
if [ "${1:-}" = "--release" ]; then
    preset=release
    shift
fi
if [ -z "${BOARDSIM:-}" ]; then
    (
        cd "$root"
        bash scripts/setup.sh sim
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" --target boardsim firmware_host >&2
    )
    BOARDSIM="$root/build/$preset/tools/boardsim"
fi
exec "$BOARDSIM" "$@"
