#!/usr/bin/env bash
# Builds the solver and plate_ctl, starts the solver in a new temporary
# directory, runs the worked example through `plate_ctl run`, prints its table,
# plots it, stops the solver and says where the files are. It leaves no
# process running, whether it succeeds or not.
#
# PLATE_BUILD_DIR names the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
ensure_packages "${demo_packages[@]}"

build_dir=${PLATE_BUILD_DIR:-build}
echo "== building in $build_dir"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j"$(nproc 2>/dev/null || echo 2)" --target plate_solver plate_ctl >/dev/null
ctl="$PWD/$build_dir/plate_ctl"
example="$PWD/examples/IN_FM.txt"

work=$(mktemp -d)
# Whatever happens below, no solver outlives the demo.
cleanup() {
    if [ -f "$work/.plate_ctl.pid" ]; then
        "$ctl" stop --dir "$work" --timeout 10 >/dev/null 2>&1 ||
            kill "$(cut -d' ' -f1 "$work/.plate_ctl.pid")" 2>/dev/null || true
    fi
}
trap cleanup EXIT

echo "== starting the solver"
"$ctl" start --dir "$work"

echo "== running the worked example ($example)"
"$ctl" run --dir "$work" --input "$example"

echo "== plotting the table"
"$ctl" plot "$work/OUT_M.xls" -o "$work/plot.svg"
"$ctl" plot "$work/OUT_M.xls" -o "$work/plot.png"

echo "== stopping the solver"
"$ctl" stop --dir "$work"
trap - EXIT

echo
echo "The files are in $work:"
echo "  IN_FM.txt   the parameters the job ran with"
echo "  OUT_M.xls   the result table (Shift_JIS header, CR LF line ends)"
echo "  plot.svg    deflection, moment Mr and stress against radius"
echo "  plot.png    the same plot as a picture"
