#!/usr/bin/env bash
# Builds the release packages into dist/:
#   plate-solver_VERSION_ARCH.deb           Debian package (CPack): plate_solver and
#                                           plate_ctl in /usr/bin, the docs and the
#                                           example, the licence, copyright, changelog
#                                           in /usr/share/doc/plate-solver, man pages,
#                                           the workbook in /usr/share/plate_solver
#   plate-solver-VERSION-windows-x86_64.zip plate_solver.exe, cross-built with
#                                           mingw-w64 and linked statically, with the
#                                           docs, the example, the workbook and
#                                           README-Windows.txt
#   plate-solver-web-VERSION.zip            the plate calculator page (web/), built
#                                           with emscripten: index.html, one file
#                                           that needs nothing beside it, for any
#                                           static host or opened from the disk
# The builds go to build-package and build-package-windows; neither runs the
# tests (scripts/test.sh does, and checks these packages in its stage
# "packages"). Installs what it needs when run as root; exits 77, saying why,
# when that cannot be done.
#   scripts/package.sh [--native-build DIR] [--windows-build DIR]
# packages the programs of build trees made before instead (a native Release
# tree, and a Windows one of cmake/toolchains/x86_64-w64-mingw32.cmake), as
# scripts/test.sh does with the trees its suite passed in: each is brought up
# to date first, so what is packaged is what was tested.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/packages.sh

native_build=build-package
windows_build=build-package-windows
reuse_native=0
reuse_windows=0
while [ $# -gt 0 ]; do
    case $1 in
        --native-build) native_build=${2:?--native-build DIR}; reuse_native=1; shift 2 ;;
        --windows-build) windows_build=${2:?--windows-build DIR}; reuse_windows=1; shift 2 ;;
        *) echo "usage: scripts/package.sh [--native-build DIR] [--windows-build DIR]" >&2; exit 2 ;;
    esac
done

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

echo "== package: packages"
if ! ensure_packages "${demo_packages[@]}" "${package_packages[@]}"; then
    reason="its packages (${package_packages[*]}) cannot be installed here"
    echo "skipping the packages: $reason"
    [ -n "${PLATE_STAGE_SKIP_FILE:-}" ] && echo "$reason" >"$PLATE_STAGE_SKIP_FILE"
    exit 77
fi

use_ninja_where_installed

version=$(sed -n 's/^project(plate_solver VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -rf dist
mkdir -p dist

echo "== package: Debian package"
if [ "$reuse_native" = 1 ]; then
    grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$native_build/CMakeCache.txt" ||
        { echo "$native_build is not a Release build tree" >&2; exit 1; }
else
    cmake -S . -B "$native_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DPLATE_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$native_build" -j"$jobs"
rm -rf "$native_build/packages"
(cd "$native_build" && cpack -G DEB >/dev/null)
cp "$native_build"/packages/plate-solver_*.deb dist/

echo "== package: Windows zip"
if [ "$reuse_windows" = 1 ]; then
    grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$windows_build/CMakeCache.txt" &&
        grep -q '^CMAKE_TOOLCHAIN_FILE:.*x86_64-w64-mingw32.cmake$' "$windows_build/CMakeCache.txt" ||
        { echo "$windows_build is not a Release build tree for Windows" >&2; exit 1; }
else
    cmake -S . -B "$windows_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DPLATE_BENCHMARKS=OFF --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake >/dev/null
fi
cmake --build "$windows_build" -j"$jobs"
name=plate-solver-$version-windows-x86_64
stage=$windows_build/$name
rm -rf "$stage"
mkdir -p "$stage"
# One folder: the workbook finds the solver beside itself.
cp "$windows_build"/plate_solver.exe "$windows_build"/clients/PlateSolver.ods \
    README.md LICENSE examples/IN_FM.txt "$stage"/
cp -r docs "$stage"/docs
cp packaging/windows/README-Windows.txt "$stage"/
# Windows' own editors want CR LF in a text file meant for them.
sed -i 's/$/\r/' "$stage"/README-Windows.txt
(cd "$windows_build" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")

echo "== package: the web page"
# The Debian package's build made it too (the target web, in ALL where
# emscripten is found).
page=$native_build/web/index.html
if [ ! -f "$page" ]; then
    echo "the page $page was not built: is emscripten installed?" >&2
    exit 1
fi
name=plate-solver-web-$version
stage=$native_build/$name
rm -rf "$stage"
mkdir -p "$stage"
cp "$page" LICENSE "$stage"/
cp docs/web.md "$stage"/README.md
cp docs/web_page.png "$stage"/
(cd "$native_build" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")

echo "== package: dist/"
ls -l dist
