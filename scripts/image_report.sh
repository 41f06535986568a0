#!/usr/bin/env bash
# Builds the Cortex-M0+ image and the host tools, then measures the image on
# the instruction emulator: clock edge to DATA_OUT latency, the fastest host
# clock that reads correctly, handler durations, the worst main-loop pass, the
# deepest stack, and simulated seconds per wall second on the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset target >/dev/null
cmake --build --preset target
cmake --preset host >/dev/null
cmake --build --preset host --target image_report firmware_host
exec ./build/host/image_report build/target/firmware.elf
