# Installs the Debian packages named as arguments that are missing, when run as
# root on a machine with apt-get; otherwise only says what is missing.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "installing: ${missing[*]}" >&2
        # The package lists of a fresh machine may be stale or empty.
        apt-get update -qq >&2 || true
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
    else
        echo "missing packages (install them, or run as root): ${missing[*]}" >&2
        return 1
    fi
}

# New build trees are made for Ninja where it is installed (CMake reads
# CMAKE_GENERATOR for a tree that has none yet; one made before keeps its own).
use_ninja_where_installed() {
    if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null 2>&1; then
        export CMAKE_GENERATOR=Ninja
    fi
}

# CTest runs this many tests a core (ctest -j cores x this): most of them wait
# on the solver's one-second look at its flag file. The build trees are told
# the same (PLATE_TEST_SLOTS_PER_CORE), so that a test that keeps a core busy
# asks for all of a core's slots.
test_slots_per_core=4

# The packages that building and testing the solver needs.
build_packages=(cmake make g++ libgtest-dev libbenchmark-dev)
# Ninja builds the trees that the scripts make: it starts no make per folder
# and keeps every core on the longest chain of the build.
build_packages+=(ninja-build)
# plate_ctl beside it: CLI11 for its arguments, gnuplot (with its cairo SVG and
# PNG terminals) and a font for its plots.
build_packages+=(libcli11-dev gnuplot-nox fonts-dejavu-core)
# libxlsxwriter (found through pkg-config) for the workbooks of plate_ctl.
build_packages+=(libxlsxwriter-dev pkg-config)
# Python 3 builds the Calc workbook from its sources (clients/calc).
build_packages+=(python3)
# The manual pages, from the programs' --help.
build_packages+=(help2man)
# zlib reads a finished workbook back before it replaces a file.
build_packages+=(zlib1g-dev)
# The Python package plate_solver: pybind11, the headers of Debian's python3
# and numpy, which it returns its results in.
build_packages+=(pybind11-dev python3-dev python3-numpy)
# What the demo needs: everything above, no test tools.
demo_packages=("${build_packages[@]}")
# The tests read the workbooks back with programs that did not write them:
# Python's openpyxl and LibreOffice converting them to CSV (without a GUI).
build_packages+=(python3-openpyxl libreoffice-calc-nogui)
# The Python package's tests: pytest, and Dask's distributed scheduler for
# the studies spread over a cluster of worker processes.
build_packages+=(python3-pytest python3-dask python3-distributed)

# Clang and its libFuzzer and sanitizer runtimes, for scripts/fuzz.sh.
fuzz_packages=(clang libclang-rt-14-dev)

# Cross-building for 64-bit Arm Linux and running it under qemu-user
# (scripts/cross-aarch64.sh); googletest holds the sources built for the target.
aarch64_packages=(g++-aarch64-linux-gnu qemu-user googletest)

# Cross-building for 64-bit Windows and running it under wine
# (scripts/cross-windows.sh): 64-bit wine alone, no i386 multiarch.
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest)

# Building the release packages (scripts/package.sh) and checking them: CPack
# finds each shared library's package with dpkg-shlibdeps (dpkg-dev); the
# Windows zip is cross-built with mingw-w64 and its solver run under wine; the
# extracted workbook is driven by LibreOffice.
package_packages=(dpkg-dev lintian help2man g++-mingw-w64-x86-64-posix wine wine64 libreoffice-calc-nogui)

# The plate calculator page (web/): emscripten compiles the core and the
# engine to WebAssembly; its test drives Debian's Chromium headless through
# puppeteer-core, which npm installs under node from web/tests/package-lock.json;
# the Japanese font shows the table's header in the page's screenshot.
# Debian's npm only where the node installed brings none of its own.
web_packages=(emscripten chromium fonts-noto-cjk nodejs)
command -v npm >/dev/null 2>&1 || web_packages+=(npm)
build_packages+=("${web_packages[@]}")
# The page's zip needs emscripten alone.
package_packages+=(emscripten)
