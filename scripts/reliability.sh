#!/usr/bin/env bash
# The reliability figures at full length, which the CI suite runs scaled
# down: 1000 power cuts during calibrations, 10-minute input storms, a
# simulated day of random use (the `long` tests), and 10 000 fuzzed
# calibration sectors. Prints every figure; takes about an hour on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== full-length reliability tests (label long)"
cmake -S . -B build/long -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVBOARD_LONG_TESTS=ON >/dev/null
cmake --build build/long --target reliability_power_cut_test reliability_storm_test reliability_soak_test
ctest --test-dir build/long -L long --output-on-failure -V | grep -E '^[0-9]+: (flash write|random|key|ERR_IN|clock|soak)|tests passed|Passed|Failed'

echo "== 10 000 fuzzed calibration sectors"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus
build/fuzz/tests/record_fuzzer -runs=10000 -seed=8 -print_final_stats=1 build/fuzz/corpus tests/fuzz/corpus 2>&1 |
    grep -E 'Done|stat::number_of_executed_units|ERROR|invariant'
