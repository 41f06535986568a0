#!/usr/bin/env bash
# Sets up, builds and runs the board simulator; arguments go to boardsim
# (none: the built-in demo).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset host >/dev/null
cmake --build --preset host --target boardsim firmware_host
exec ./build/host/tools/boardsim "$@"
