#!/usr/bin/env python3
"""Drives PlateSolver.ods with LibreOffice headless under one office locale,
in a private profile, against the real solver, and checks what it did.

    run_workbook_test.py --office SOFFICE --solver PLATE_SOLVER --workbook ODS
                         --locale en-US|de-DE --work DIR

One office launch runs every step (Driver.bas.in, filled in here): three jobs
(a longer, then a shorter, then one integrated inward), a reset, a stop, a
job after the stop (a new solver) and its stop, and a solver that starts but
never answers a job. Under de-DE a solver runs in the directory before the
office starts (the workbook must find it, not start another); under en-US
none does (the workbook must start one, from beside itself). After each macro the driver
records C16, the macro's time and a copy of the document and of the solver's
files; this script then compares them with what the solver wrote.
Prints a GoogleTest-style skip (which CTest is told to recognise) when there
is no LibreOffice.
"""
import argparse
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import time
import zipfile
import xml.etree.ElementTree as ET
from pathlib import Path

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
}
# Each chart's axes, titled with their units.
AXIS_TITLES = sorted([("r [mm]", "w [mm]"), ("r [mm]", "Mr [N\u00b7mm/mm]"),
                      ("r [mm]", "\u03c3r [N/mm\u00b2]")])
HERE = Path(__file__).resolve().parent
HEADER = "半径\t変位\t傾斜\t曲率\tﾓｰﾒﾝﾄMr\t応力σr\tピッチ誤差Pe".split("\t")
NAMES = ["load_type", "boundary_type", "elastic_modulus", "poisson_ratio", "thickness",
         "load", "start_radius", "end_radius", "interval_count"]
UNITS = ["-", "-", "N/mm2", "-", "mm", "N", "mm", "mm", "-"]

# The jobs, in order: a longer table, then a shorter one (no row of the
# longer may remain), then a plate integrated inward (end below start).
JOBS = [
    ("long", [0, 0, 206000, 0.3, 3, 1000, 10, 50, 40]),
    ("short", [1, 1, 70000.5, 1 / 3, 2.5, 0.1, 5, 30, 3]),
    ("inward", [0, 2, 206000, 0.3, 3, 1000, 50, 10, 7]),
]
# NumberText against doubles whose 17 digits Python knows, among them the
# smallest and large ones, whole numbers beyond 2^53 and one whose last bit
# is a half.
NUMBERS = [0.3, 1 / 3, 0.1, 0.1 + 0.2, -1e-7, 2.0 ** 51 + 0.5, 2.0 ** 52 + 1, 5e-324,
           1.7976931348623157e308, float(2 ** 60 + 2 ** 8), 1e22, 206000.0, -2.5, 0.0,
           0.000123, 123456.789, 2.2250738585072014e-308]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def skip(reason):
    name = "PlateSolverWorkbook"
    print(f"{name}: Skipped\n{reason}\n[  SKIPPED ] {name}")
    sys.exit(0)


def basic_number(v):
    return repr(float(v)) if not float(v).is_integer() else str(int(v))


def bits(v):
    return struct.pack("<d", v)


def steps(work, jobs_dir, silent_dir, fake_solver, empty_dir):
    lines = [f'    SetText("C12", "{jobs_dir}")', '    SetText("C13", "")', '    SetText("C14", "")']
    for label, values in JOBS:
        for row, v in enumerate(values):
            lines.append(f'    SetValue("C{row + 2}", {basic_number(v) if label != "short" or row != 3 else "1/3"})')
        lines.append(f'    RunMacro("Solve", "{label}")')
        lines.append(f'    Snapshot("{label}", "{jobs_dir}")')
    lines += [
        '    RunMacro("ResetSolver", "reset")', f'    Snapshot("reset", "{jobs_dir}")',
        '    RunMacro("StopSolver", "stop")', f'    Snapshot("stop", "{jobs_dir}")',
        # A job after the stop starts a new solver, which the next stop ends.
        '    RunMacro("Solve", "restart")', f'    Snapshot("restart", "{jobs_dir}")',
        '    RunMacro("StopSolver", "stop2")',
        # A solver that starts (writes 0) but never answers the job.
        f'    SetText("C12", "{silent_dir}")', f'    SetText("C13", "{fake_solver}")',
        '    SetValue("C14", 2)',
        '    RunMacro("Solve", "silent")', f'    Snapshot("silent", "{silent_dir}")',
        # No flag file, no solver: nothing to stop, and no Z written.
        f'    SetText("C12", "{empty_dir}")', '    RunMacro("StopSolver", "nostop")',
    ]
    lines.append(f'    Numbers({len(NUMBERS)})')
    return "\n".join(lines)


def write_profile(office, env, profile, locale, driver_source):
    """A fresh profile, made by the office itself (its first start fills the
    profile, Basic libraries included), then given the settings and the
    driver module."""
    subprocess.run([office, "--headless", "--norestore", "--terminate_after_init",
                    f"-env:UserInstallation=file://{profile}"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120, check=False)
    user = profile / "user"
    if not (user / "basic" / "Standard").is_dir():
        failures.append(f"the office made no profile in {profile}")
        return
    # Macros of any document run (the lowest security level), and the office
    # locale, which decides the decimal mark of the cells and of Basic's CStr.
    settings = user / "registrymodifications.xcu"
    text = settings.read_text(encoding="utf-8")
    items = f"""<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>{locale}</value></prop></item>
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooLocale" oor:op="fuse"><value>en-US</value></prop></item>
"""
    settings.write_text(text.replace("</oor:items>", items + "</oor:items>"), encoding="utf-8")
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    (user / "basic" / "Standard" / "script.xlb").write_text(
        head + '<library:library xmlns:library="http://openoffice.org/2000/library" '
        'library:name="Standard" library:readonly="false" library:passwordprotected="false">\n'
        ' <library:element library:name="Driver"/>\n</library:library>\n', encoding="utf-8")
    from xml.sax.saxutils import escape
    (user / "basic" / "Standard" / "Driver.xba").write_text(
        head + '<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Driver" '
        'script:language="StarBasic" script:moduleType="normal">' + escape(driver_source, {'"': "&quot;"})
        + "</script:module>\n", encoding="utf-8")


def sheet_rows(ods, name):
    """The rows of a sheet as lists of (type, value), trailing blanks cut."""
    with zipfile.ZipFile(ods) as z:
        root = ET.fromstring(z.read("content.xml"))
    tables = {t.get(f"{{{NS['table']}}}name"): t for t in root.iter(f"{{{NS['table']}}}table")}
    rows = []
    for row in tables[name].iter(f"{{{NS['table']}}}table-row"):
        cells = []
        for cell in row:
            if cell.tag not in (f"{{{NS['table']}}}table-cell", f"{{{NS['table']}}}covered-table-cell"):
                continue
            repeat = int(cell.get(f"{{{NS['table']}}}number-columns-repeated", "1"))
            kind = cell.get(f"{{{NS['office']}}}value-type")
            if kind == "float":
                value = ("float", float(cell.get(f"{{{NS['office']}}}value")))
            elif kind == "string":
                value = ("string", "".join("".join(p.itertext()) for p in cell.findall("text:p", NS)))
            else:
                value = ("empty", None)
            cells += [value] * min(repeat, 64)
        while cells and cells[-1][0] == "empty":
            cells.pop()
        repeat = int(row.get(f"{{{NS['table']}}}number-rows-repeated", "1"))
        rows += [cells] * min(repeat, 64)
    while rows and not rows[-1]:
        rows.pop()
    return rows, tables


def chart_ranges(tables):
    return sorted(o.get(f"{{{NS['draw']}}}notify-on-update-of-ranges", "")
                  for o in tables["Chart"].iter(f"{{{NS['draw']}}}object"))


def axis_titles(ods, tables):
    """The x and y axis titles of each chart on sheet Chart, sorted."""
    titles = []
    with zipfile.ZipFile(ods) as z:
        for o in tables["Chart"].iter(f"{{{NS['draw']}}}object"):
            name = o.get(f"{{{NS['xlink']}}}href", "").lstrip("./")
            root = ET.fromstring(z.read(f"{name}/content.xml"))
            axes = {}
            for axis in root.iter(f"{{{NS['chart']}}}axis"):
                title = axis.find("chart:title", NS)
                text = "" if title is None else "".join(title.itertext())
                axes[axis.get(f"{{{NS['chart']}}}dimension")] = text
            titles.append((axes.get("x", ""), axes.get("y", "")))
    return sorted(titles)


def parameter_file(values):
    lines = ["name\tunit\tvalue"]
    for name, unit, v in zip(NAMES, UNITS, values):
        lines.append(f"{name}\t{unit}\t{'%.17g' % v}")
    return ("\n".join(lines) + "\n").encode("ascii")


def solvers_in(directory):
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if os.readlink(entry / "cwd") == str(directory) and \
                    os.path.basename(os.readlink(entry / "exe")).startswith("plate_solver"):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


def check_job(snap, label, values, report):
    n = values[8]
    check(report.get(label, [""])[0] == f"done: {n + 1} rows", f"{label}: C16 reads {report.get(label)}")
    check((snap / f"{label}.IN_FM.txt").read_bytes() == parameter_file(values),
          f"{label}: IN_FM.txt differs: {(snap / f'{label}.IN_FM.txt').read_bytes()!r}")
    check((snap / f"{label}.flag.txt").read_bytes()[:1] == b"2", f"{label}: the flag does not read 2")
    table = (snap / f"{label}.OUT_M.xls").read_bytes().decode("cp932").split("\r\n")
    check(table[-1] == "", f"{label}: the table does not end in CR LF")
    table = [line.split("\t") for line in table[:-1]]
    check(table[0] == HEADER and len(table) == n + 2, f"{label}: the solver's table is not what it should be")
    rows, tables = sheet_rows(snap / f"{label}.ods", "Results")
    check(len(rows) == len(table), f"{label}: Results has {len(rows)} rows, the table {len(table)}")
    check(rows and rows[0] == [("string", h) for h in HEADER], f"{label}: Results' header is {rows[:1]}")
    for i, (got, want) in enumerate(zip(rows[1:], table[1:]), start=2):
        # Equal doubles, bit for bit; a -0.000000 of the table may come back
        # as 0 (a sheet keeps no negative zero).
        ok = len(got) == len(want) and all(
            kind == "float" and (bits(value) == bits(float(text)) or value == float(text) == 0)
            for (kind, value), text in zip(got, want))
        if not check(ok, f"{label}: Results row {i} is {got}, the table's {want}"):
            break
    # Three charts, of w (B), Mr (E) and sigma_r (F) against r (A), over
    # this job's rows: the header in row 1, the numbers in rows 2 to N + 2.
    last = n + 2
    want = sorted(f"Results.A1:Results.A1 Results.A2:Results.A{last} "
                  f"Results.{c}1:Results.{c}1 Results.{c}2:Results.{c}{last}" for c in "BEF")
    ranges = chart_ranges(tables)
    check(ranges == want, f"{label}: the charts' ranges are {ranges}, not {want}")
    titles = axis_titles(snap / f"{label}.ods", tables)
    check(titles == AXIS_TITLES, f"{label}: the charts' axis titles are {titles}, not {AXIS_TITLES}")
    check(report.get("lock:" + label) == ["False"], f"{label}: a lock file is left beside OUT_M.xls")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--office", default="")
    parser.add_argument("--solver", required=True)
    parser.add_argument("--workbook", required=True)
    parser.add_argument("--locale", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--installed", action="store_true",
                        help="open the workbook where it lies, in an installed tree, and let it "
                             "find the solver in ../../bin from its folder")
    args = parser.parse_args()
    office = args.office or shutil.which("soffice") or shutil.which("libreoffice")
    if not office or not shutil.which(office):
        skip("no LibreOffice (Debian's libreoffice-calc-nogui; scripts/lib/packages.sh installs it)")

    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    jobs_dir, silent_dir, book, snap = work / "jobs", work / "silent", work / "book", work / "snap"
    empty_dir = work / "empty"
    for d in (jobs_dir, silent_dir, book, snap, empty_dir):
        d.mkdir(parents=True)
    # C13 stays empty: the solver is found beside the workbook (a copy of
    # both), or in ../../bin from an installed workbook's folder.
    if args.installed:
        workbook = Path(args.workbook).resolve()
        check(Path(args.solver).resolve() == (workbook.parent / ".." / ".." / "bin" / "plate_solver").resolve(),
              "--installed: the solver is not in ../../bin from the workbook's folder")
    else:
        # Beside the workbook, a plate_solver that notes each start and then
        # becomes the real solver.
        workbook = book / "PlateSolver.ods"
        shutil.copy(args.workbook, workbook)
        wrapper = book / "plate_solver"
        wrapper.write_text(f"#!/bin/sh\necho started >> '{work}/starts.log'\n"
                           f"exec '{Path(args.solver).resolve()}'\n")
        wrapper.chmod(0o755)
    (work / "numbers.bin").write_bytes(struct.pack(f"<{len(NUMBERS)}d", *NUMBERS))
    fake = work / "silent_solver.sh"
    fake.write_text("#!/bin/sh\n# Starts like a solver (writes 0), then answers nothing.\n"
                    "printf 0 > flag.txt\nexec sleep 8\n")
    fake.chmod(0o755)
    driver = (HERE / "Driver.bas.in").read_text(encoding="utf-8")
    driver = driver.replace("@WORK@", str(work)).replace("@BOOK@", str(workbook)).replace("@STEPS@", steps(work, jobs_dir, silent_dir, fake, empty_dir))
    env = dict(os.environ, HOME=str(work / "home"), SAL_USE_VCLPLUGIN="svp")
    (work / "home").mkdir()
    write_profile(office, env, work / "profile", args.locale, driver)
    command = [office, "--headless", "--norestore", "--nologo", "--nodefault",
               f"-env:UserInstallation=file://{work / 'profile'}", "macro:///Standard.Driver.Main"]
    # Under de-DE a solver already runs in the directory, as one that
    # plate_ctl start left would: the workbook must find it by its answer to
    # a reset and start none of its own. Under en-US there is none at first:
    # the workbook must start one.
    resident = None
    if args.locale == "de-DE" and not args.installed:
        resident = subprocess.Popen([str(Path(args.solver).resolve())], cwd=jobs_dir)
        deadline = time.monotonic() + 30
        while not (jobs_dir / "flag.txt").exists() and time.monotonic() < deadline:
            time.sleep(0.02)
    started = time.monotonic()
    with open(work / "office.log", "wb") as log:
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env,
                                   start_new_session=True)
        try:
            process.wait(timeout=240)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            failures.append("LibreOffice did not finish within 240 s")
    elapsed = time.monotonic() - started

    report_lines = (work / "report.txt").read_text(encoding="utf-8", errors="replace").splitlines() \
        if (work / "report.txt").exists() else []
    print("\n".join(report_lines))
    report = {}
    numbers = {}
    for line in report_lines:
        fields = line.split("|")
        if fields[0] == "status":
            report[fields[1]] = fields[2:]
        elif fields[0] == "lock":
            report["lock:" + fields[1]] = fields[2:]
        elif fields[0] == "number":
            numbers[fields[1]] = fields[2]
        elif fields[0] == "locale-check":
            report["locale"] = fields[1]
    check(report_lines[-1:] == ["end"], "the driver did not run to its end: " + " / ".join(report_lines[-1:])
          + "\n" + (work / "office.log").read_text(errors="replace"))
    check(report.get("locale") == ("0,5" if args.locale == "de-DE" else "0.5"),
          f"the office locale is not {args.locale}: CStr(0.5) gave {report.get('locale')}")

    if check((snap / "shipped.ods").exists(), "no snapshot of the workbook as shipped"):
        rows, tables = sheet_rows(snap / "shipped.ods", "Results")
        check(rows == [], f"the shipped workbook's Results holds {rows[:2]}")
        check(list(tables) == ["Parameters", "Results", "Chart"], f"the sheets are {list(tables)}")
        # Parameters: the names, units and values of the worked example in
        # the parameter file's order, C12 and C13 empty, C14 60, C16 empty.
        rows, _ = sheet_rows(snap / "shipped.ods", "Parameters")
        example = [line.split("\t") for line in
                   (HERE.parents[2] / "examples" / "IN_FM.txt").read_text().splitlines()[1:10]]
        for i, (name, unit, value) in enumerate(example, start=1):
            check(rows[i][:3] == [("string", name), ("string", unit), ("float", float(value))],
                  f"Parameters row {i + 1} is {rows[i][:3]}, not the worked example's {name}")
        blank = ("empty", None)
        check(rows[11][2:3] in ([], [blank]) and rows[12][2:3] in ([], [blank]),
              "C12 or C13 is not empty as shipped")
        check(rows[13][2] == ("float", 60.0), f"C14 is {rows[13][2:3]}, not 60")
        check(rows[15][2:3] in ([], [blank]), f"C16 is {rows[15][2:3]} as shipped")
    for label, values in JOBS + [("restart", JOBS[-1][1])]:
        if check((snap / f"{label}.ods").exists(), f"{label}: no snapshot"):
            check_job(snap, label, values, report)
    check(report.get("stop2", [""])[0].startswith("stop sent"), f"stop2: C16 reads {report.get('stop2')}")

    check(report.get("reset", [""])[0].startswith("reset: the solver in"), f"reset: C16 reads {report.get('reset')}")
    check((snap / "reset.flag.txt").exists() and (snap / "reset.flag.txt").read_bytes() == b"0",
          "reset: the flag does not hold 0")
    check(report.get("stop", [""])[0].startswith("stop sent"), f"stop: C16 reads {report.get('stop')}")
    check((snap / "stop.flag.txt").exists() and (snap / "stop.flag.txt").read_bytes()[:1] == b"Z",
          "stop: the flag does not read Z")
    # The solver ends about a second after it reads Z.
    deadline = time.monotonic() + 5
    while solvers_in(jobs_dir) and time.monotonic() < deadline:
        time.sleep(0.1)
    left = solvers_in(jobs_dir)
    check(not left, f"stop: the solver is still running (pid {left})")
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    if resident is not None:
        try:
            check(resident.wait(timeout=5) == 0, "stop: the solver that ran first did not exit with 0")
        except subprocess.TimeoutExpired:
            resident.kill()
            resident.wait()
    if not args.installed:
        starts = (work / "starts.log").read_text().count("started") if (work / "starts.log").exists() else 0
        check(starts == (1 if resident is not None else 2),
              f"the workbook started the solver {starts} times "
              f"({'one already answered there' if resident is not None else 'none ran there at first'})")

    silent = report.get("silent", [""])[0]
    check(silent.startswith("error: no answer from the solver in") and "nothing imported" in silent,
          f"silent: C16 reads {silent!r}")
    # The request is left in the flag, and C16 says so and what to do.
    check("(the flag reads 1); nothing imported; the 1 stays in flag.txt: a solver that runs "
          "there still does the job and writes 2, so Solve again once it has (or ResetSolver to "
          "take the request back)" in silent, f"silent: C16 does not say that the 1 stays: {silent!r}")
    nostop = report.get("nostop", [""])[0]
    check(nostop == f"no solver to stop in {empty_dir}: there is no flag.txt, so none runs there",
          f"nostop: C16 reads {nostop!r}")
    check(not (empty_dir / "flag.txt").exists(), "nostop: StopSolver wrote a flag where none was")
    if (snap / "silent.ods").exists():
        rows, _ = sheet_rows(snap / "silent.ods", "Results")
        check(rows == [], f"silent: Results holds {rows[:2]} after a job that was never answered")

    for index, value in enumerate(NUMBERS):
        expression = repr(value)
        text = numbers.get(str(index), "")
        digits = ("%.16e" % abs(value)).split("e")[0].replace(".", "").rstrip("0")
        ok = text != "" and "," not in text and bits(float(text)) == bits(value) and \
            text.lstrip("-").replace(".", "").split("e")[0].lstrip("0").rstrip("0") == digits
        check(ok, f"NumberText({expression}) gave {text!r}, want the 17 digits {digits} of {value!r}")

    times = [int(report[label][1]) for label, _ in JOBS[1:] if label in report and len(report[label]) > 1]
    if times:
        print(f"round trip of a job through the workbook (a running solver): "
              f"median {statistics.median(times)} ms of {times}; the first, which probed for a solver or started one: "
              f"{report.get('long', ['', '?'])[1]} ms; the office run took {elapsed:.1f} s")
    if failures:
        print("\n".join("FAILED: " + f for f in failures))
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
