#!/usr/bin/env bash
# Builds the solver and plate_ctl, installs them into a new temporary
# directory and puts them on PATH, starts the solver there, runs the worked
# example through `plate_ctl run`, prints its table, plots it, stops the
# solver, then computes the same job in-process with `plate_ctl solve` at full
# precision as CSV and as a workbook, and says where the files and the
# install are, how to put the install on a shell's PATH and how to remove it
# all (one temporary folder). It leaves no process running, whether it
# succeeds or not.
#
# PLATE_BUILD_DIR names the build directory (default: build);
# PLATE_DEMO_BUILT=1 installs that build as it stands, with no package check
# and no build.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PLATE_BUILD_DIR:-build}
if [ "${PLATE_DEMO_BUILT:-0}" != 1 ]; then
    source scripts/lib/packages.sh
    ensure_packages "${demo_packages[@]}"
    echo "== building in $build_dir"
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build_dir" -j"$(nproc 2>/dev/null || echo 2)" --target plate_solver plate_ctl plate_workbook >/dev/null
fi

work=$(mktemp -d)
echo "== installing into $work/install and putting its bin on PATH"
cmake --install "$build_dir" --prefix "$work/install" >/dev/null
export PATH="$work/install/bin:$PATH"
example="$work/install/share/doc/plate-solver/IN_FM.txt"
ctl="$work/install/bin/plate_ctl"

# Whatever happens below, no solver outlives the demo, and a demo that fails
# says where its files are and how to remove them.
cleanup() {
    local status=$?
    if [ -f "$work/.plate_ctl.pid" ]; then
        "$ctl" stop --dir "$work" --timeout 10 >/dev/null 2>&1 ||
            kill "$(cut -d' ' -f1 "$work/.plate_ctl.pid")" 2>/dev/null || true
    fi
    if [ "$status" -ne 0 ]; then
        echo "The demo failed (status $status); its files and install are in $work" >&2
        echo "Remove them with: rm -rf '$work'" >&2
    fi
}
trap cleanup EXIT
cd "$work"

echo "== starting the solver"
plate_ctl start

echo "== running the worked example ($example)"
plate_ctl run --input "$example"

echo "== plotting the table"
plate_ctl plot OUT_M.xls -o plot.svg
plate_ctl plot OUT_M.xls -o plot.png

echo "== stopping the solver"
plate_ctl stop

echo "== solving the same job in-process, at full precision"
plate_ctl solve --input "$example" --format csv --output results.csv
cat results.csv
plate_ctl solve --input "$example" --format xlsx --output results.xlsx \
    --plot solve_plot.svg --panels

echo
echo "The files are in $work:"
echo "  install/         bin/plate_solver, bin/plate_ctl, share/doc/plate-solver"
echo "  IN_FM.txt        the parameters the resident solver's job ran with"
echo "  OUT_M.xls        its result table (Shift_JIS header, CR LF line ends, six decimals)"
echo "  plot.svg         deflection, moment Mr and stress against radius"
echo "  plot.png         the same plot as a picture"
echo "  results.csv      solve's rows at full precision (UTF-8, comma-separated)"
echo "  results.xlsx     the same as a workbook: sheets results and parameters, charts"
echo "  solve_plot.svg   solve's plot: smooth curves, with slope and pitch error panels"
trap - EXIT
echo
echo "The install is in $work/install: bin/plate_solver and bin/plate_ctl, the docs in"
echo "share/doc/plate-solver, the workbook in share/plate_solver. PATH held it for the demo's"
echo "own commands only; to use these commands in your shell:"
echo "  export PATH=\"$work/install/bin:\$PATH\""
echo "Everything the demo made, install included, is in that one temporary folder; remove it with:"
echo "  rm -rf '$work'"
