#!/usr/bin/env bash
# Sets up, builds and runs every test: the host suites on the virtual board,
# the Cortex-M0+ image and its checks, the sanitizer build and static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The image first: a host suite reads build/target/firmware.elf.
echo "== Cortex-M0+ image and its report"
cmake --preset target >/dev/null
cmake --build --preset target
cat build/target/report.txt

echo "== host build and tests"
cmake --preset host >/dev/null
cmake --build --preset host
ctest --preset host

echo "== formatting"
bash scripts/format_check.sh

echo "== static analysis of the firmware, platform, simulator and tools"
bash scripts/static_analysis.sh build/host

echo "== fuzzing the calibration sector at power-up (short run)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
if ! build/fuzz/tests/record_fuzzer -runs=2000 -seed=1 build/fuzz/corpus tests/fuzz/corpus >build/fuzz/fuzz.log 2>&1; then
    cat build/fuzz/fuzz.log
    exit 1
fi
tail -n 1 build/fuzz/fuzz.log

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer) and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize
