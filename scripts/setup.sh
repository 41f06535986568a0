#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
#   bash scripts/setup.sh sim          what building and running boardsim needs
#   bash scripts/setup.sh [test]       everything: tests, the target image, analysis, fuzzing
#   bash scripts/setup.sh --list WHAT  prints the packages of `sim` or `test`, one a line
set -euo pipefail

sim_packages=(
    cmake ninja-build g++ pkgconf
    libyaml-cpp-dev libcli11-dev libfmt-dev
    libunicorn-dev
)
# mimalloc is optional: found, boardsim and speed_bench link it (faster --image runs).
test_packages=(
    "${sim_packages[@]}"
    libmimalloc-dev make
    libgtest-dev libgmock-dev libbenchmark-dev
    gdb-multiarch sigrok-cli
    gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib binutils-arm-none-eabi
    clang libclang-rt-14-dev clang-tidy cppcheck clang-format
    python3
)

list=false
if [ "${1:-}" = "--list" ]; then
    list=true
    shift
fi
case "${1:-test}" in
    sim) packages=("${sim_packages[@]}") ;;
    test) packages=("${test_packages[@]}") ;;
    *)
        echo "usage: bash scripts/setup.sh [--list] [sim|test]" >&2
        exit 2
        ;;
esac
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    # Recommended packages are not needed (they once brought a Pascal compiler).
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
