#!/usr/bin/env bash
# Installs the build into a scratch prefix and uses the installed commands
# from PATH, as the README's session does: plate_ctl finds the solver beside
# itself, and solve gives the bytes of the resident solver's table.
#   install_test.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=$2
scratch=$(mktemp -d)
cleanup() {
    if [ -f "$scratch/work/.plate_ctl.pid" ]; then
        kill "$(cut -d' ' -f1 "$scratch/work/.plate_ctl.pid")" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

prefix="$scratch/prefix with blanks"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for file in bin/plate_solver bin/plate_ctl; do
    [ -x "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
for file in README.md IN_FM.txt docs/results.md docs/results_plot.png; do
    [ -f "$prefix/share/doc/plate-solver/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done

export PATH="$prefix/bin:$PATH"
mkdir "$scratch/work"
cd "$scratch/work"
example="$prefix/share/doc/plate-solver/IN_FM.txt"
plate_ctl start >/dev/null
plate_ctl run --input "$example" --output run.xls
plate_ctl stop >/dev/null
plate_ctl solve --input "$example" --output solve.xls
cmp run.xls solve.xls
cmp run.xls OUT_M.xls
# The Python package, where the build made it: under the prefix, importable
# from there, the same table.
if ls "$build"/python/plate_solver/_plate.*.so >/dev/null 2>&1; then
    PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, plate_solver
assert plate_solver.__file__.startswith(sys.argv[1]), plate_solver.__file__
sys.stdout.buffer.write(plate_solver.solve(sys.argv[2]).table())
' "$prefix" "$example" >python.xls
    cmp run.xls python.xls
fi
echo "installed to $prefix: the solver started from PATH, solve and run agree"
