#!/usr/bin/env bash
# Cross-builds the solver and its tests for 64-bit Windows with Debian's
# mingw-w64, checks that the executable converts and prints numbers with
# mingw-w64's own correctly rounded functions (not msvcrt's), runs the unit
# tests under wine, and runs a set of jobs through the Windows solver under
# wine, driven through its flag file, and through the native one: the tables
# must be the same bytes. Then the Windows solver meets a program that holds
# its table or its flag open without sharing write access
# (tests/cross/windows_sharing.sh). Skips, saying why and with exit status 77,
# only when the packages cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source tests/cross/common.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== windows: packages"
ensure_packages "${build_packages[@]}"
use_ninja_where_installed
if ! ensure_packages "${windows_packages[@]}"; then
    reason="its packages (${windows_packages[*]}) cannot be installed here"
    echo "skipping windows: $reason"
    [ -n "${PLATE_STAGE_SKIP_FILE:-}" ] && echo "$reason" >"$PLATE_STAGE_SKIP_FILE"
    exit 77
fi

build_host_reference

# A wine prefix of this build's own, made before anything runs under wine:
# the build runs the test programs to list their tests.
export WINEPREFIX=$PWD/build-windows/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
echo "== windows: wine prefix"
mkdir -p "$WINEPREFIX"
# One wine server for the whole run, so that no program meets one shutting
# down. It serves this script's own prefix, and only it is stopped: here,
# should an earlier run have left one behind, and at the end.
wineserver --kill 2>/dev/null || true
wineserver --wait 2>/dev/null || true
wineserver --persistent
trap 'wineserver --kill 2>/dev/null || true' EXIT
wine wineboot --init >/dev/null 2>&1

echo "== windows: build"
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake \
    -DPLATE_GTEST_SOURCE=/usr/src/googletest -DPLATE_BENCHMARKS=OFF \
    -DPLATE_TEST_SLOTS_PER_CORE="$test_slots_per_core" >/dev/null
cmake --build build-windows -j"$jobs"

echo "== windows: machine code and C library"
objdump=x86_64-w64-mingw32-objdump
"$objdump" -f build-windows/plate_solver.exe | grep -q 'file format pei-x86-64' ||
    { echo "build-windows/plate_solver.exe is not a 64-bit Windows executable" >&2; exit 1; }
# The solver's arithmetic is SSE2 only: no x87 instruction (all start with f).
check_no_instructions "$objdump" build-windows/libplate_core.a '^f' "x87 instructions"
# The numbers go through mingw-w64's conversions...
undefined=$(x86_64-w64-mingw32-nm -u build-windows/libplate_core.a)
for symbol in __mingw_strtod __mingw_vsnprintf; do
    grep -qw "$symbol" <<<"$undefined" ||
        { echo "libplate_core.a does not call $symbol" >&2; exit 1; }
done
# ...and the executable imports none of msvcrt's (its fprintf serves only
# the start-up code's messages).
imports=$("$objdump" -p build-windows/plate_solver.exe |
    awk '/DLL Name:/ { dll = tolower($3) } dll ~ /^msvcrt/ && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print $3 }')
msvcrt_numbers=$(grep -xE '_?(atof|strtod|strtod_l|atof_l|v?sn?printf|v?sn?printf_l|vscprintf)' <<<"$imports" || true)
if [ -n "$msvcrt_numbers" ]; then
    echo "plate_solver.exe converts numbers with msvcrt's" $msvcrt_numbers >&2
    exit 1
fi
echo "numbers converted by mingw-w64's __mingw_strtod and __mingw_vsnprintf; none by msvcrt"

echo "== windows: unit tests under wine"
# Now and then wine ends a test program before it prints a line (no output,
# a hundredth of a second, and the same program passes when run again): a
# test that fails is run once more, and fails the stage only when it fails
# again, as every test whose code is wrong does.
# Two tests a core: under wine every test starts a Windows process, which
# keeps the wine server and the core busy, and few of them wait.
ctest --test-dir build-windows --output-on-failure -j"$((jobs * 2))" --repeat until-pass:2 \
    --output-junit "$PWD/build-windows/junit.xml"

echo "== windows: tables against the native build's, through the flag file under wine"
bash tests/cross/compare_tables.sh --nan-spelling-differs --example-writer "$host_example_writer" \
    --start-timeout 180 build-windows/cross-tables "$host_solver" -- \
    wine "$PWD/build-windows/plate_solver.exe"

echo "== windows: files held open by another program, under wine"
bash tests/cross/windows_sharing.sh build-windows/sharing "$host_example_writer" -- \
    wine "$PWD/build-windows/plate_solver.exe" -- \
    wine "$PWD/build-windows/tests/cross/hold_file.exe"
