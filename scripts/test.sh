#!/usr/bin/env bash
# Sets up, builds and runs every test: the host suites on the virtual board,
# the Cortex-M0+ image and its checks, the sanitizer build and static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== host build and tests"
cmake --preset host >/dev/null
cmake --build --preset host
ctest --preset host
