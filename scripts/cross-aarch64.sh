#!/usr/bin/env bash
# Cross-builds the solver and its tests for 64-bit Arm Linux with Debian's
# g++-aarch64-linux-gnu, runs the whole test suite under qemu-user (the
# end-to-end tests start the Arm solver through the emulator too), and runs a
# set of jobs through the Arm solver and the native one, whose tables must be
# the same bytes. Skips, saying why and with exit status 77, only when the
# packages cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source tests/cross/common.sh

jobs=$(nproc 2>/dev/null || echo 2)
sysroot=/usr/aarch64-linux-gnu

echo "== aarch64: packages"
ensure_packages "${build_packages[@]}"
use_ninja_where_installed
if ! ensure_packages "${aarch64_packages[@]}"; then
    reason="its packages (${aarch64_packages[*]}) cannot be installed here"
    echo "skipping aarch64: $reason"
    [ -n "${PLATE_STAGE_SKIP_FILE:-}" ] && echo "$reason" >"$PLATE_STAGE_SKIP_FILE"
    exit 77
fi

build_host_reference

echo "== aarch64: build"
cmake -S . -B build-aarch64 -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
    -DPLATE_GTEST_SOURCE=/usr/src/googletest -DPLATE_BENCHMARKS=OFF \
    -DPLATE_TEST_SLOTS_PER_CORE="$test_slots_per_core" >/dev/null
cmake --build build-aarch64 -j"$jobs"

echo "== aarch64: machine code"
aarch64-linux-gnu-readelf -h build-aarch64/plate_solver | grep -q 'Machine:.*AArch64' ||
    { echo "build-aarch64/plate_solver is not an AArch64 executable" >&2; exit 1; }
# GCC fuses a * b + c into one rounding on this target unless told not to.
check_no_instructions aarch64-linux-gnu-objdump build-aarch64/libplate_core.a \
    '^f(n)?m(add|sub|la|ls)$' "fused multiply-add"

echo "== aarch64: test suite under qemu-aarch64"
# Several tests a core, as natively: the emulated ones that wait on a solver
# wait as long as they do natively.
ctest --test-dir build-aarch64 --output-on-failure -j"$((jobs * test_slots_per_core))" --output-junit "$PWD/build-aarch64/junit.xml"

echo "== aarch64: tables against the native build's"
bash tests/cross/compare_tables.sh --nan-spelling-differs --example-writer "$host_example_writer" \
    build-aarch64/cross-tables "$host_solver" -- \
    "$(command -v qemu-aarch64)" -L "$sysroot" "$PWD/build-aarch64/plate_solver"
