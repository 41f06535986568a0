#!/usr/bin/env bash
# Static analysis of the firmware and its platform layer with clang-tidy and
# cppcheck; any finding fails. Uses the compile commands of a host build
# (default build/host; pass another build directory as $1).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build/host}"

sources=(firmware/*.cpp firmware/*/*.cpp platform/common/*.cpp platform/host/*.cpp)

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
if ! output=$(clang-tidy -p "$build_dir" --quiet --checks="$checks" --warnings-as-errors='*' \
    --header-filter="$(pwd)/(firmware|platform)/.*" "${sources[@]}" 2>&1); then
    echo "$output"
    exit 1
fi

echo "== cppcheck"
# Suppressed, each for a reason:
# - badBitmaskCheck in dl_flashctl.h: the one-word size field's value is 0;
#   naming it keeps the program command word readable.
# - constParameter in the sensor driver: convertAnalogToDigital and
#   normalizeAnalogValues keep the driver's published non-const signatures.
# - duplicateConditionalAssign in empty.cpp: UpdateRegister stores the byte
#   only when it changed, as its interface says.
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ \
    --error-exitcode=1 --quiet --inline-suppr \
    -I firmware -I platform/include -I platform/host/include \
    --suppress=badBitmaskCheck:platform/include/dl_flashctl.h \
    --suppress=constParameter:firmware/Driver/No_Mcu_Vexa_Grayscale_Sensor.cpp \
    --suppress=duplicateConditionalAssign:firmware/empty.cpp \
    firmware platform/common platform/host platform/include platform/target/include
echo "static analysis: clean"
