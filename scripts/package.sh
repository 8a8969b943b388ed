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
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

echo "== package: packages"
if ! ensure_packages "${demo_packages[@]}" "${package_packages[@]}"; then
    reason="its packages (${package_packages[*]}) cannot be installed here"
    echo "skipping the packages: $reason"
    [ -n "${PLATE_STAGE_SKIP_FILE:-}" ] && echo "$reason" >"$PLATE_STAGE_SKIP_FILE"
    exit 77
fi

version=$(sed -n 's/^project(plate_solver VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
rm -rf dist
mkdir -p dist

echo "== package: Debian package"
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPLATE_BENCHMARKS=OFF >/dev/null
cmake --build build-package -j"$jobs"
rm -rf build-package/packages
(cd build-package && cpack -G DEB >/dev/null)
cp build-package/packages/plate-solver_*.deb dist/

echo "== package: Windows zip"
cmake -S . -B build-package-windows -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPLATE_BENCHMARKS=OFF --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake >/dev/null
cmake --build build-package-windows -j"$jobs"
name=plate-solver-$version-windows-x86_64
stage=build-package-windows/$name
rm -rf "$stage"
mkdir -p "$stage"
# One folder: the workbook finds the solver beside itself.
cp build-package-windows/plate_solver.exe build-package-windows/clients/PlateSolver.ods \
    README.md LICENSE examples/IN_FM.txt "$stage"/
cp -r docs "$stage"/docs
cp packaging/windows/README-Windows.txt "$stage"/
# Windows' own editors want CR LF in a text file meant for them.
sed -i 's/$/\r/' "$stage"/README-Windows.txt
(cd build-package-windows && cmake -E tar cf "../dist/$name.zip" --format=zip "$name")

echo "== package: the web page"
# The Debian package's build made it too (the target web, in ALL where
# emscripten is found).
page=build-package/web/index.html
if [ ! -f "$page" ]; then
    echo "the page $page was not built: is emscripten installed?" >&2
    exit 1
fi
name=plate-solver-web-$version
stage=build-package/$name
rm -rf "$stage"
mkdir -p "$stage"
cp "$page" LICENSE "$stage"/
cp docs/web.md "$stage"/README.md
cp docs/web_page.png "$stage"/
(cd build-package && cmake -E tar cf "../dist/$name.zip" --format=zip "$name")

echo "== package: dist/"
ls -l dist
