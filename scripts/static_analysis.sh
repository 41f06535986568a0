#!/usr/bin/env bash
# Static analysis of the firmware, its platform layer, the simulator and the
# tools with clang-tidy and cppcheck; any finding fails. Uses the compile commands of a host build
# (default build/host; pass another build directory as $1). Every file is
# analysed on every run; the files run side by side, VBOARD_ANALYSIS_JOBS at
# a time (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/host}"
jobs=${VBOARD_ANALYSIS_JOBS:-$(nproc)}

# clang-tidy's time is nearly all clang-analyzer-* (path-sensitive, it follows
# each function into the yaml-cpp, CLI11 and fmt templates it calls): a file
# of tools/ takes 10-30 s, one of firmware/ a second or two. The slow files
# come first so that no core waits on one at the end.
sources=(tools/*.cpp sim/*/*.cpp robot/src/*.cpp platform/common/*.cpp platform/host/*.cpp firmware/*.cpp firmware/*/*.cpp)

# Left out, each for a reason:
# - bugprone-easily-swappable-parameters: the C interfaces (DriverLib, the
#   sensor driver) have fixed signatures of adjacent same-typed parameters.
# - bugprone-reserved-identifier, cert-dcl37-c, cert-dcl51-cpp: CMSIS and the
#   device start-up name __WFI, __NOP, __Vectors, __StackTop; they are fixed.
# - bugprone-dynamic-static-initializers: misreads the headers' extern
#   declarations of the firmware's globals as definitions (clang-tidy 14).
# - bugprone-implicit-widening-of-multiplication-result: a 32-bit product used
#   as an index only widens on the 64-bit host; size_t is 32 bits on the chip.
checks='-*,bugprone-*,clang-analyzer-*,cert-*'
checks+=',-bugprone-easily-swappable-parameters'
checks+=',-bugprone-reserved-identifier,-cert-dcl37-c,-cert-dcl51-cpp'
checks+=',-bugprone-dynamic-static-initializers'
checks+=',-bugprone-implicit-widening-of-multiplication-result'

echo "== clang-tidy"
# The build's commands without GCC's profile-guided options, which clang does not take.
db_dir=$(mktemp -d)
trap 'rm -rf "$db_dir"' EXIT
sed -E 's/ -fprofile-[^ "]*//g' "$build_dir/compile_commands.json" >"$db_dir/compile_commands.json"
mkdir "$db_dir/out"
export db_dir checks header_filter="$(pwd)/(firmware|platform|sim|tools|robot)/.*"
# Each file with findings leaves its output in a file of its own, printed
# once all have run.
if ! printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} sh -c '
    out="$db_dir/out/$(echo "$1" | tr / _).txt"
    clang-tidy -p "$db_dir" --quiet --checks="$checks" --warnings-as-errors="*" \
        --extra-arg=-Wno-ignored-optimization-argument --header-filter="$header_filter" "$1" >"$out" 2>&1 ||
        { mv "$out" "$out.failed"; exit 1; }' _ {}; then
    cat "$db_dir"/out/*.failed
    exit 1
fi

echo "== cppcheck"
# Suppressed, each for a reason:
# - badBitmaskCheck in dl_flashctl.h: the one-word size field's value is 0;
#   naming it keeps the program command word readable.
# - badBitmaskCheck and knownConditionTrueFalse in dl_timer.h: the timer set-up
#   names every field it writes, several of them with their zero encoding.
# - constParameter in the sensor driver: convertAnalogToDigital and
#   normalizeAnalogValues keep the driver's published non-const signatures.
# - duplicateConditionalAssign in empty.cpp: UpdateRegister stores the byte
#   only when it changed, as its interface says.
# - shadowFunction: a local named after an accessor of its own class (pc,
#   level, path, step) reads naturally, and the compiler's -Wshadow agrees.
# - useStlAlgorithm: the few lookups that return from inside a short loop read
#   more plainly than std::find_if with a lambda.
# - knownConditionTrueFalse in emulated_cpu.cpp: a board stimulus run inside
#   mcu_.advance_to() may cut the power; cppcheck cannot see that call change
#   powered_.
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ \
    --error-exitcode=1 --quiet --inline-suppr -j "$jobs" --cppcheck-build-dir="$db_dir" \
    -I firmware -I platform/include -I platform/host/include -I sim -I tools \
    --suppress=badBitmaskCheck:platform/include/dl_flashctl.h \
    --suppress=badBitmaskCheck:platform/include/dl_timer.h \
    --suppress=knownConditionTrueFalse:platform/include/dl_timer.h \
    --suppress=constParameter:firmware/Driver/No_Mcu_Vexa_Grayscale_Sensor.cpp \
    --suppress=duplicateConditionalAssign:firmware/empty.cpp \
    --suppress=shadowFunction \
    --suppress=useStlAlgorithm \
    --suppress=knownConditionTrueFalse:sim/cpu/emulated_cpu.cpp \
    firmware platform/common platform/host platform/include platform/target/include sim tools robot
echo "static analysis: clean"
