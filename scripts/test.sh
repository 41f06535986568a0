#!/usr/bin/env bash
# Sets up, builds and runs every test: the host suites on the virtual board,
# the Cortex-M0+ image and its checks, formatting, static analysis, the record
# fuzzer and the sanitizer build with its tests.
#
# The phases run side by side where their order does not matter (each waits
# only for what it reads), a few at a time, and each build compiles with a
# share of the cores and memory. Every phase's output is printed when it ends;
# the command ends with a table of the phases and their seconds and a closing
# count of tests and checks, and fails when any phase fails.
#   VBOARD_TEST_LANES=N  phases at a time (default: from the core count)
#   VBOARD_TEST_JOBS=N   compile jobs of each build (default: from the cores and memory)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cores=$(nproc)
# Each build may use every core (when the others are done, the last one
# should), but no more jobs than memory allows: a compile of a test suite takes
# up to about 600 MB, and the builds run side by side.
mem_mb=$(awk '/MemAvailable/ { print int($2 / 1024) }' /proc/meminfo)
lanes=${VBOARD_TEST_LANES:-$((cores <= 4 ? 2 : cores <= 8 ? 3 : 4))}
jobs_by_memory=$((mem_mb / 600 / lanes))
jobs=${VBOARD_TEST_JOBS:-$((cores < jobs_by_memory ? cores : jobs_by_memory))}
((jobs >= 1)) || jobs=1
log_dir=build/test-logs
rm -rf "$log_dir"
mkdir -p "$log_dir"
echo "== $cores cores, ${mem_mb} MB free: $lanes phases at a time, $jobs compile jobs each"

# --- The phases. Each writes to its own log; a failing command fails it.
phase_image() {
    cmake --preset target >/dev/null
    cmake --build --preset target
    cat build/target/report.txt
}
phase_host_configure() { cmake --preset host >/dev/null; }
phase_host_build() { cmake --build --preset host -j "$jobs"; }
phase_host_tests() { ctest --preset host -j "$cores"; }
phase_format() { bash scripts/format_check.sh; }
phase_static_analysis() { VBOARD_ANALYSIS_JOBS=$cores bash scripts/static_analysis.sh build/host; }
phase_fuzz() {
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    mkdir -p build/fuzz/corpus
    if ! build/fuzz/tests/record_fuzzer -runs=2000 -seed=1 build/fuzz/corpus tests/fuzz/corpus >build/fuzz/fuzz.log 2>&1; then
        cat build/fuzz/fuzz.log
        return 1
    fi
    tail -n 1 build/fuzz/fuzz.log
}
phase_sanitize_build() {
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j "$jobs"
}
phase_sanitize_tests() { ctest --preset sanitize -j "$cores"; }

# Name, what it waits for, what it is. Listed in the order they start: the
# longest chain (the sanitizer build and its slow tests) first, the image
# early because both test phases run it.
phases=(image sanitize_build host_configure host_build host_tests sanitize_tests static_analysis fuzz format)
declare -A needs=(
    [image]="" [sanitize_build]="" [host_configure]="" [format]="" [fuzz]=""
    [host_build]="host_configure" [static_analysis]="host_configure"
    [host_tests]="image host_build" [sanitize_tests]="image sanitize_build"
)
declare -A title=(
    [image]="Cortex-M0+ image and its report"
    [host_configure]="host configure"
    [host_build]="host build"
    [host_tests]="host tests"
    [format]="formatting"
    [static_analysis]="static analysis of the firmware, platform, simulator and tools"
    [fuzz]="fuzzing the calibration sector at power-up (short run)"
    [sanitize_build]="sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
    [sanitize_tests]="sanitizer tests"
)
declare -A state=() seconds=() pid_of=() started=()

now() { date +%s.%N; }

# Each phase also leaves its CPU time (user + system, its child processes
# included) in NAME.cpu: on a machine of few cores that, not the wall time,
# is what the phases share.
start_phase() {
    local name=$1
    started[$name]=$(now)
    state[$name]=running
    (
        TIMEFORMAT='%U %S'
        { time "phase_$name" >"$log_dir/$name.log" 2>&1; } 2>"$log_dir/$name.cpu"
    ) &
    pid_of[$!]=$name
}

cpu_seconds() { awk '{ printf "%.0f", $1 + $2 }' "$log_dir/$1.cpu" 2>/dev/null || echo -; }

finish_phase() {
    local name=$1 status=$2
    seconds[$name]=$(awk -v a="${started[$name]}" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }')
    if ((status == 0)); then state[$name]=passed; else state[$name]=failed; fi
    echo "== ${title[$name]} (${state[$name]}, ${seconds[$name]} s)"
    cat "$log_dir/$name.log"
}

# Starts every phase whose inputs are ready while a lane is free; a phase
# whose input failed is skipped.
start_ready() {
    local name dep ready
    for name in "${phases[@]}"; do
        [ -z "${state[$name]:-}" ] || continue
        ready=yes
        for dep in ${needs[$name]}; do
            case "${state[$dep]:-}" in
                passed) ;;
                failed | skipped)
                    state[$name]=skipped
                    echo "== ${title[$name]} (skipped: $dep did not pass)"
                    ready=no
                    break
                    ;;
                *) ready=no ;;
            esac
        done
        if [ "$ready" = yes ] && (($(running_count) < lanes)); then
            start_phase "$name"
        fi
    done
}

running_count() {
    local name count=0
    for name in "${phases[@]}"; do
        [ "${state[$name]:-}" != running ] || count=$((count + 1))
    done
    echo "$count"
}

start_ready
while (($(running_count) > 0)); do
    status=0
    wait -n -p done_pid || status=$?
    finish_phase "${pid_of[$done_pid]}" "$status"
    start_ready
done

# --- The table, then the closing count: the tests of both ctest runs and
# one check for each other phase.
echo
echo "== phases: wall and CPU seconds (a build and its tests are separate phases)"
printf '%-16s %-8s %6s %6s\n' phase result wall cpu
total_passed=0
total_failed=0
for name in "${phases[@]}"; do
    printf '%-16s %-8s %6s %6s\n' "$name" "${state[$name]}" "${seconds[$name]:--}" "$(cpu_seconds "$name")"
    case "$name" in
        host_tests | sanitize_tests)
            summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log_dir/$name.log" 2>/dev/null | tail -n 1 || true)
            if [ -n "$summary" ]; then
                out_of=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
                failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
                total_passed=$((total_passed + out_of - failed))
                total_failed=$((total_failed + failed))
                # A ctest run that fails without a failing test still fails.
                if ((failed == 0)) && [ "${state[$name]}" != passed ]; then total_failed=$((total_failed + 1)); fi
            else
                total_failed=$((total_failed + 1))
            fi
            ;;
        host_configure | host_build | sanitize_build)
            # Counted through their tests, which do not run without them.
            [ "${state[$name]}" = passed ] || total_failed=$((total_failed + 1))
            ;;
        *)
            if [ "${state[$name]}" = passed ]; then
                total_passed=$((total_passed + 1))
            else
                total_failed=$((total_failed + 1))
            fi
            ;;
    esac
done
total=$((total_passed + total_failed))
echo "(tests of both ctest runs, and one check each for the image, formatting, static analysis and fuzzing)"
echo "$((total_passed * 100 / total))% tests passed, $total_failed tests failed out of $total"
((total_failed == 0))
