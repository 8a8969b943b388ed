#!/usr/bin/env bash
# Builds the solver, starts it in a new temporary directory, asks for the
# worked example job through the flag file, prints the table and stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${build_packages[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target plate_solver >/dev/null
solver="$PWD/build/plate_solver"

work=$(mktemp -d)
cp examples/IN_FM.txt "$work/IN_FM.txt"
cd "$work"
"$solver" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# Waits until the flag's first byte is $1, for at most ten seconds.
wait_flag() {
    for _ in $(seq 200); do
        [ "$(head -c 1 flag.txt 2>/dev/null)" = "$1" ] && return 0
        sleep 0.05
    done
    echo "the flag did not turn to $1" >&2
    return 1
}

wait_flag 0 && echo "solver started in $work: flag.txt reads 0"
printf 1 > flag.txt && echo "asked for a job: flag.txt reads 1"
wait_flag 2 && echo "job done: flag.txt reads 2; OUT_M.xls ($(wc -c < OUT_M.xls) bytes):"
echo
# The header is Shift_JIS; show it as UTF-8 where iconv can.
iconv -f SHIFT_JIS -t UTF-8 OUT_M.xls 2>/dev/null | tr -d '\r' || tr -d '\r' < OUT_M.xls
echo
printf Z > flag.txt && echo "asked to stop: flag.txt reads Z"
wait "$pid"
echo "solver ended with status $?; its files are in $work"
trap - EXIT
