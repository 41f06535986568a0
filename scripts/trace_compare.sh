#!/usr/bin/env bash
# Records the JSON timeline and the VCD pin trace of every example and bench
# scenario on both front ends, and compares two such recordings byte for byte.
#
#   scripts/trace_compare.sh record BOARDSIM IMAGE OUTDIR   # IMAGE may be "-" (host build only)
#   scripts/trace_compare.sh compare DIR_A DIR_B           # every file recorded in DIR_B
#
# A simulator change that must not alter behaviour records before and after
# and compares: any difference in a timeline or a pin trace is reported.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

record() {
    local boardsim=$1 image=$2 out=$3
    mkdir -p "$out"
    for scenario in "$root"/examples/*.yaml "$root"/bench/scenarios/*.yaml; do
        local name
        name=$(basename "$(dirname "$scenario")")_$(basename "$scenario" .yaml)
        local status=0
        "$boardsim" "$scenario" --json --vcd "$out/$name.host.vcd" >"$out/$name.host.json" 2>&1 || status=$?
        echo "$status" >"$out/$name.host.status"
        if [[ "$image" != "-" ]]; then
            status=0
            "$boardsim" "$scenario" --image "$image" --json --vcd "$out/$name.image.vcd" >"$out/$name.image.json" 2>&1 ||
                status=$?
            echo "$status" >"$out/$name.image.status"
        fi
    done
    echo "recorded $(ls "$out" | wc -l) files in $out"
}

compare() {
    local a=$1 b=$2 differ=0 files=0
    for f in "$b"/*; do
        local name
        name=$(basename "$f")
        files=$((files + 1))
        if [[ ! -f "$a/$name" ]]; then
            echo "missing in $a: $name"
            differ=1
        elif ! cmp -s "$f" "$a/$name"; then
            echo "differs: $name"
            differ=1
        fi
    done
    if [[ $differ -eq 0 ]]; then
        echo "identical: $files files"
    fi
    return $differ
}

case "${1:-}" in
    record) record "$2" "$3" "$4" ;;
    compare) compare "$2" "$3" ;;
    *)
        sed -n '2,9p' "$0"
        exit 2
        ;;
esac
