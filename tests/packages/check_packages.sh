#!/usr/bin/env bash
# Checks the packages that scripts/package.sh left in dist/:
# - the Debian package: its control data declares a Depends that names the
#   package of every shared library its executables load; its contents,
#   extracted with dpkg-deb -x (not installed), run the worked example through
#   plate_ctl solve and through plate_ctl start, run and stop, and the
#   workbook found in share/plate_solver drives the solver in ../../bin; it
#   carries the licence, a machine-readable copyright file, a changelog,
#   manual pages and stripped programs, and lintian finds no error in it;
# - the Windows zip: it holds what a Windows user needs, its plate_solver.exe
#   imports no DLL beyond Windows' own, and, run under wine, it answers jobs
#   through its flag file with the very bytes of the native solver's table.
#   check_packages.sh DIST WORK_DIR
set -euo pipefail
dist=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"/*

fail() {
    echo "check_packages: $*" >&2
    exit 1
}

# wait_flag DIR CODE SECONDS: waits until DIR/flag.txt begins with CODE.
wait_flag() {
    local waited=0
    until [ "$(head -c 1 "$1/flag.txt" 2>/dev/null)" = "$2" ]; do
        sleep 0.05
        waited=$((waited + 1))
        [ "$waited" -gt $(($3 * 20)) ] && return 1
    done
    return 0
}

# resident_jobs DIR INPUT... -- COMMAND...: starts COMMAND as a resident
# solver in DIR, runs each input file through its flag file, keeping each
# table as DIR/table.K, then stops it.
resident_jobs() {
    local dir=$1 inputs=() k=0 input pid
    shift
    while [ "$1" != "--" ]; do inputs+=("$1"); shift; done
    shift
    mkdir -p "$dir"
    (cd "$dir" && exec "$@") &
    pid=$!
    wait_flag "$dir" 0 180 || { kill "$pid" 2>/dev/null; fail "$* did not start in $dir"; }
    for input in "${inputs[@]}"; do
        cp "$input" "$dir/IN_FM.txt"
        printf 1 >"$dir/flag.txt"
        wait_flag "$dir" 2 60 || { kill "$pid" 2>/dev/null; fail "$* did not answer job $k"; }
        cp "$dir/OUT_M.xls" "$dir/table.$k"
        k=$((k + 1))
    done
    printf Z >"$dir/flag.txt"
    wait "$pid" || fail "$* did not exit with status 0 after Z"
}

debs=("$dist"/plate-solver_*.deb)
[ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || fail "no single plate-solver_*.deb in $dist"
deb=${debs[0]}
zips=("$dist"/plate-solver-*-windows-x86_64.zip)
[ -f "${zips[0]}" ] && [ ${#zips[@]} -eq 1 ] || fail "no single Windows zip in $dist"
zip=${zips[0]}

echo "== packages: $(basename "$deb"): control data"
[ "$(dpkg-deb -f "$deb" Package)" = plate-solver ] || fail "the package is not named plate-solver"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "the package declares no Depends"
# The package names alone, one a line (alternatives too).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep -v '^$')
tree=$work/deb
dpkg-deb -x "$deb" "$tree"
python_dir=$tree/usr/lib/python3/dist-packages/plate_solver
python_module=$(ls "$python_dir"/_plate.*.so 2>/dev/null | head -n 1) ||
    fail "no Python extension in usr/lib/python3/dist-packages/plate_solver"
for program in plate_solver plate_ctl "$python_module"; do
    binary=$tree/usr/bin/$program
    [ "$program" = "$python_module" ] && binary=$program && program=$(basename "$program")
    [ -x "$binary" ] || [ -f "$binary" ] || fail "no usr/bin/$program in the package"
    # Every shared library the program names (its NEEDED entries; what they
    # load in turn is their packages' affair) comes from a package that
    # Depends names.
    needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
    [ -n "$needed" ] || fail "$program names no shared library: is it the right file?"
    while read -r library path; do
        grep -qxF "$library" <<<"$needed" || continue
        owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n 1 | cut -d: -f1) ||
            owner=""
        [ -n "$owner" ] || owner=$(dpkg -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -n "$owner" ] || fail "$program loads $library ($path), which no package owns"
        grep -qxF "$owner" <<<"$depends_names" ||
            fail "$program loads $library from package $owner, which Depends does not name"
        echo "$program: $library from $owner, in Depends"
    done < <(ldd "$binary" | awk '$2 == "=>" && $3 ~ /^\// { print $1, $3 }')
done
for file in __init__.py distributed.py; do
    [ -f "$python_dir/$file" ] || fail "the package has no usr/lib/python3/dist-packages/plate_solver/$file"
done
for name in python3 python3-numpy; do
    grep -qxF "$name" <<<"$depends_names" || fail "Depends does not name $name, which plate_solver imports"
done
for file in usr/share/doc/plate-solver/README.md usr/share/doc/plate-solver/IN_FM.txt \
    usr/share/doc/plate-solver/docs/protocol.md usr/share/doc/plate-solver/docs/spreadsheets.md \
    usr/share/doc/plate-solver/LICENSE usr/share/doc/plate-solver/copyright \
    usr/share/doc/plate-solver/changelog.gz usr/share/man/man1/plate_solver.1.gz \
    usr/share/man/man1/plate_ctl.1.gz usr/share/plate_solver/PlateSolver.ods; do
    [ -f "$tree/$file" ] || fail "the package has no $file"
done

echo "== packages: $(basename "$deb"): what a company adopting it looks for"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
echo "Maintainer: $maintainer"
case $maintainer in
    *plate_solver*) ;;
    *) fail "the maintainer field does not name the project: $maintainer" ;;
esac
case $maintainer in *@localhost*) fail "the maintainer's address is on localhost" ;; esac
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$tree/usr/share/doc/plate-solver/copyright" || fail "the copyright file is not machine-readable"
grep -q "^License: Expat" "$tree/usr/share/doc/plate-solver/copyright" ||
    fail "the copyright file does not state the licence"
for program in plate_solver plate_ctl; do
    file "$tree/usr/bin/$program" | grep -q ", stripped" || fail "usr/bin/$program is not stripped"
    zcat "$tree/usr/share/man/man1/$program.1.gz" | grep -q "^\.SH" ||
        fail "the manual page of $program holds no section"
done
# Debian's own checker of packages: no error; its warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports an error on $(basename "$deb")"
echo "lintian: no error"

echo "== packages: the worked example through the extracted plate_ctl"
example=$tree/usr/share/doc/plate-solver/IN_FM.txt
"$tree/usr/bin/plate_ctl" solve --input "$example" --output - >"$work/solve.txt" 2>"$work/solve.err"
resident_jobs "$work/deb-resident" "$example" -- "$tree/usr/bin/plate_solver"
cmp "$work/solve.txt" "$work/deb-resident/table.0" ||
    fail "plate_ctl solve does not give the resident solver's table"
# The worked example's table as the docs give it: 394 bytes, its last row.
[ "$(wc -c <"$work/solve.txt")" -eq 394 ] || fail "the worked example's table is not 394 bytes"
grep -q $'^50.000000\t-0.051586\t0.000000\t0.000135\t-68.904497\t-45.936331\r$' "$work/solve.txt" ||
    fail "the worked example's last row is not the one the docs give"
mkdir -p "$work/deb-session"
(
    cd "$work/deb-session"
    "$tree/usr/bin/plate_ctl" start
    "$tree/usr/bin/plate_ctl" run --input "$example" >run.txt 2>run.err
    "$tree/usr/bin/plate_ctl" stop
) || fail "plate_ctl start, run and stop from the extracted package failed"
cmp <(head -n 1 "$work/deb-session/run.txt" | tr -d '\r') <(head -n 1 "$work/solve.txt" | iconv -f CP932 -t UTF-8 | tr -d '\r') ||
    fail "plate_ctl run printed another header"
echo "plate_ctl solve, and start, run, stop: the worked example's table"

echo "== packages: the extracted Python package solves the worked example"
PYTHONPATH=$tree/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, plate_solver
assert plate_solver.__file__.startswith(sys.argv[1]), plate_solver.__file__
sys.stdout.buffer.write(plate_solver.solve(sys.argv[2]).table())
' "$tree" "$example" >"$work/python.txt" || fail "the extracted Python package does not import or solve"
cmp "$work/python.txt" "$work/solve.txt" || fail "plate_solver.solve does not give plate_ctl solve's table"
echo "plate_solver.solve: the worked example's table"

echo "== packages: the extracted workbook finds the solver in ../../bin"
python3 "$root/clients/calc/tests/run_workbook_test.py" --installed --locale de-DE \
    --workbook "$tree/usr/share/plate_solver/PlateSolver.ods" --solver "$tree/usr/bin/plate_solver" \
    --work "$work/deb-workbook" >"$work/deb-workbook.log" 2>&1 ||
    { cat "$work/deb-workbook.log"; fail "the installed workbook failed"; }
grep -q "^\[  SKIPPED \]" "$work/deb-workbook.log" && { cat "$work/deb-workbook.log"; fail "no LibreOffice"; }
tail -n 2 "$work/deb-workbook.log"

echo "== packages: the web page's zip"
webs=("$dist"/plate-solver-web-*.zip)
[ -f "${webs[0]}" ] && [ ${#webs[@]} -eq 1 ] || fail "no single web page zip in $dist"
mkdir -p "$work/web"
(cd "$work/web" && cmake -E tar xf "${webs[0]}")
web_top=$(find "$work/web" -mindepth 1 -maxdepth 1 -type d)
for file in index.html LICENSE README.md web_page.png; do
    [ -f "$web_top/$file" ] || fail "the web zip has no $file"
done
# One file that a static host serves as it is: the module inlined, nothing
# fetched from elsewhere.
grep -q "<html" "$web_top/index.html" || fail "the web zip's index.html is no page"
if grep -qE "(src|href)=\"https?://" "$web_top/index.html"; then
    fail "the web page loads something from another host"
fi
echo "the page's zip: index.html, the licence, its README and screenshot"

echo "== packages: $(basename "$zip")"
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
top=$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d)
for file in plate_solver.exe PlateSolver.ods IN_FM.txt README.md LICENSE README-Windows.txt docs/protocol.md \
    docs/spreadsheets.md; do
    [ -f "$top/$file" ] || fail "the zip has no $file"
done
dlls=$(x86_64-w64-mingw32-objdump -p "$top/plate_solver.exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u)
echo "plate_solver.exe imports:" $dlls
for dll in $dlls; do
    case $dll in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | advapi32.dll | user32.dll) ;;
        *) fail "plate_solver.exe needs $dll, which Windows does not have" ;;
    esac
done

echo "== packages: the zip's solver under wine against the native one"
export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver --kill 2>/dev/null || true
wineserver --wait 2>/dev/null || true
wineserver --persistent
trap 'wineserver --kill 2>/dev/null || true' EXIT
wine wineboot --init >/dev/null 2>&1
# The worked example, and a uniform load on a simply supported plate
# integrated inward in 25 intervals.
second=$work/second.txt
printf 'name\tunit\tvalue\nload_type\t-\t1\nboundary_type\t-\t1\nelastic_modulus\tN/mm2\t70000.5\npoisson_ratio\t-\t0.33000000000000002\nthickness\tmm\t1.5\nload\tN/mm2\t0.25\nstart_radius\tmm\t80\nend_radius\tmm\t5\ninterval_count\t-\t25\n' >"$second"
resident_jobs "$work/native" "$example" "$second" -- "$tree/usr/bin/plate_solver"
resident_jobs "$work/wine" "$example" "$second" -- wine "$top/plate_solver.exe"
for k in 0 1; do
    cmp "$work/native/table.$k" "$work/wine/table.$k" ||
        fail "job $k: the Windows solver's table differs from the native one's"
done
echo "plate_solver.exe under wine: both tables the native solver's bytes"
echo "packages: all checks passed"
