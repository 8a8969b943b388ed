#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with Clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, runs each from its seed corpus for
# a bounded time (FUZZ_SECONDS, 60 by default; both at once) and prints how
# many inputs each ran. Fails if a target found anything; the input that
# failed is left in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${build_packages[@]}" "${fuzz_packages[@]}"

seconds=${FUZZ_SECONDS:-60}
targets=(read_parameters_fuzz job_fuzz)

echo "== build the fuzz targets"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPLATE_FUZZ=ON -DPLATE_SANITIZE=ON -DBUILD_TESTING=OFF -DPLATE_BENCHMARKS=OFF
cmake --build build-fuzz -j"$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

echo "== fuzz each target for ${seconds} s"
# Absolute paths: each target works in a scratch directory of its own, in
# memory where the machine has /dev/shm (file writes dominate a run).
root=$(pwd)
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
pids=()
for target in "${targets[@]}"; do
    # New inputs go to a working corpus in the build directory; the seeds in
    # fuzz/corpus are only read.
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/artifacts/$target"
    build-fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 \
        -dict="$root/fuzz/plate.dict" -artifact_prefix="$root/build-fuzz/artifacts/$target/" \
        "$root/build-fuzz/corpus/$target" "$root/fuzz/corpus/${target%_fuzz}" \
        >"build-fuzz/$target.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    log=build-fuzz/$target.log
    if ! wait "${pids[$i]}"; then
        status=1
        echo "$target FOUND A FAULT:"
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "$target: ${runs:-?} executions in ${seconds} s," \
        "$(find "build-fuzz/corpus/$target" -type f | wc -l) inputs in its working corpus," \
        "$(find "build-fuzz/artifacts/$target" -type f | wc -l) failing"
done
exit "$status"
