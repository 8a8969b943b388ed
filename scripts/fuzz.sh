#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS [TARGET...]]
#     Builds the libFuzzer targets of fuzz/ with Clang, AddressSanitizer and
#     UndefinedBehaviorSanitizer in build-fuzz and runs each (all of them when
#     none is named) for SECONDS seconds (60 by default, or $FUZZ_SECONDS), all
#     at once, one process each. New inputs go to build-fuzz/corpus/<target>,
#     which a later run goes on from; the seeds in fuzz/corpus are only read.
#     At the end it prints, per target, executions, coverage, the share of jobs
#     that integrated at least one step, and findings. Fails if a target found
#     anything: the input is left in build-fuzz/artifacts/<target>/; once the
#     fault is mended, keep it in fuzz/regressions/<name>/ and the test suite
#     replays it.
# scripts/fuzz.sh --coverage [TARGET...]
#     Replays each target's seeds and working corpus through a build with
#     Clang's source coverage (build-fuzz-coverage) and prints the lines of the
#     solver's sources that they reach.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/lib/packages.sh

all_targets=(read_parameters_fuzz parameter_check_fuzz job_fuzz long_job_fuzz protocol_fuzz)
usage() {
    echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]] | --coverage [TARGET...]" >&2
    echo "targets: ${all_targets[*]}" >&2
    exit 2
}

mode=fuzz
if [ "${1:-}" = --coverage ]; then
    mode=coverage
    shift
else
    seconds=${1:-${FUZZ_SECONDS:-60}}
    [ $# -gt 0 ] && shift
    [[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
    [[ " ${all_targets[*]} " == *" $target "* ]] || usage
done
ensure_packages "${build_packages[@]}" "${fuzz_packages[@]}"
use_ninja_where_installed
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8

# The inputs a target starts from: its seeds, its regression cases, and what
# earlier runs added.
input_dirs() {
    local short=${1%_fuzz} dir
    for dir in "$root/fuzz/corpus/$short" "$root/fuzz/regressions/$short"; do
        [ -d "$dir" ] && echo "$dir"
    done
    return 0
}

if [ "$mode" = coverage ]; then
    echo "== build the replay programs with source coverage"
    cmake -S . -B build-fuzz-coverage -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
        -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" \
        -DBUILD_TESTING=ON -DPLATE_BENCHMARKS=OFF >/dev/null
    cmake --build build-fuzz-coverage -j"$jobs" --target "${targets[@]/%/_replay}"
    profiles=build-fuzz-coverage/profiles
    for target in "${targets[@]}"; do
        rm -rf "$profiles/$target" && mkdir -p "$profiles/$target"
        mapfile -t dirs < <(input_dirs "$target")
        [ -d "build-fuzz/corpus/$target" ] && dirs+=("$root/build-fuzz/corpus/$target")
        LLVM_PROFILE_FILE="$root/$profiles/$target/%p.profraw" \
            "build-fuzz-coverage/fuzz/${target}_replay" "${dirs[@]}" 2>/dev/null
        llvm-profdata merge -sparse "$profiles/$target"/*.profraw -o "$profiles/$target.profdata"
        echo "== $target: lines of the solver reached"
        llvm-cov report "build-fuzz-coverage/fuzz/${target}_replay" \
            -instr-profile="$profiles/$target.profdata" "$root/src" |
            awk '$1 ~ /\.cpp$/ || $1 == "TOTAL" { printf "  %-34s %4d lines, %3d missed, %s\n", $1, $8, $9, $10 }'
    done
    exit 0
fi

echo "== build the fuzz targets"
# -O2 for the executions a second; line tables alone (-g1) name a finding's
# frames by file and line.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DPLATE_FUZZ=ON -DPLATE_SANITIZE=ON -DBUILD_TESTING=OFF -DPLATE_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"

echo "== fuzz ${targets[*]} for ${seconds} s each, all at once"
# Absolute paths throughout: each target works in a scratch directory of its
# own, which it enters on its first input.
pids=()
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
    options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=120
             -artifact_prefix="$root/build-fuzz/artifacts/$target/")
    case $target in
        read_parameters_fuzz) options+=(-dict="$root/fuzz/plate.dict") ;;
        parameter_check_fuzz) options+=(-dict="$root/fuzz/parameter_check.dict" -max_len=2048) ;;
        protocol_fuzz) options+=(-max_len=4096) ;;
        *) options+=(-max_len=512) ;;
    esac
    mapfile -t dirs < <(input_dirs "$target")
    "$root/build-fuzz/fuzz/$target" "${options[@]}" \
        "$root/build-fuzz/corpus/$target" "${dirs[@]}" >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
done

status=0
failed=()
for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || failed+=("${targets[$i]}")
done
echo "== results after ${seconds} s"
printf '%-22s %12s %8s %8s %8s %18s %9s\n' target executions edges features corpus "jobs integrating" findings
for target in "${targets[@]}"; do
    log=build-fuzz/$target.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    edges=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -n 1 | cut -d' ' -f2)
    features=$( (grep -o 'ft: [0-9]*' "$log" || true) | tail -n 1 | cut -d' ' -f2)
    corpus=$(find "build-fuzz/corpus/$target" -type f | wc -l)
    share=-
    counts=$(sed -n 's/^plate fuzz: jobs: \([0-9]*\), integrating: \([0-9]*\)$/\1 \2/p' "$log" | tail -n 1)
    if [ -n "$counts" ]; then
        read -r all integrating <<<"$counts"
        share=$(awk -v a="$all" -v i="$integrating" 'BEGIN { printf "%.1f%% of %d", a ? 100 * i / a : 0, a }')
    fi
    findings=$(find "build-fuzz/artifacts/$target" -type f | wc -l)
    printf '%-22s %12s %8s %8s %8s %18s %9s\n' "$target" "${runs:-?}" "${edges:-?}" \
        "${features:-?}" "$corpus" "$share" "$findings"
done
for target in "${failed[@]}"; do
    status=1
    echo "== $target FOUND A FAULT (input in build-fuzz/artifacts/$target/):"
    tail -n 40 "build-fuzz/$target.log"
done
exit "$status"
