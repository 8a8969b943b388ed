#!/usr/bin/env bash
# Builds the solver and runs the whole test suite through CTest: once as
# released, once more with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${build_packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test with sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLATE_SANITIZE=ON \
    -DPLATE_BENCHMARKS=OFF
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== fuzz the parameter reader and whole jobs, about a minute"
bash scripts/fuzz.sh

echo "== cross-build for aarch64, tested under qemu-user"
bash scripts/cross-aarch64.sh

echo "== cross-build for Windows, tested under wine"
bash scripts/cross-windows.sh
