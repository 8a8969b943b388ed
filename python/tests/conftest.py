"""What the tests of plate_solver compare it with: the resident solver's own
tables, plate_ctl's CSV and summaries, from the programs of the same build
(PLATE_SOLVER, PLATE_CTL; CTest sets them, with PYTHONPATH at the build's
python folder)."""

import os
import pathlib
import subprocess
import time

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("PLATE_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
EXAMPLE = SOURCE_DIR / "examples" / "IN_FM.txt"


def program(name):
    path = os.environ.get(name.upper())
    if not path:
        pytest.skip(f"{name.upper()} names no {name} program")
    return path


def plate_ctl(*arguments, check=True):
    """plate_ctl's standard output (bytes), standard error (text) and status."""
    done = subprocess.run([program("plate_ctl"), *map(str, arguments)], capture_output=True)
    if check and done.returncode != 0:
        raise AssertionError(f"plate_ctl {' '.join(map(str, arguments))}: status "
                             f"{done.returncode}: {done.stderr.decode()}")
    return done.stdout, done.stderr.decode(), done.returncode


def bits(values):
    """A float64 array's bits, so that -0 and NaN compare as themselves."""
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


def csv_columns(text):
    """A CSV of plate_ctl (solve's rows or sweep's summary) by column names
    without their units; numbers as float (an empty cell NaN), other cells
    as str."""
    lines = text.decode().splitlines()
    names = [cell.split(" [")[0] for cell in lines[0].split(",")]
    rows = [line.split(",") for line in lines[1:]]
    columns = {}
    for index, name in enumerate(names):
        cells = [row[index] for row in rows]
        if name == "status" or name.endswith("_edge"):
            columns[name] = cells
        else:
            columns[name] = np.array([float(cell) if cell else np.nan for cell in cells])
    return columns


def resident_tables(work_dir, parameter_files):
    """The tables that a resident plate_solver started in `work_dir` writes
    for each parameter file, in turn, through its flag file."""
    work_dir = pathlib.Path(work_dir)
    solver = subprocess.Popen([program("plate_solver")], cwd=work_dir)
    flag = work_dir / "flag.txt"

    def wait_for(code):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if flag.exists() and flag.read_bytes()[:1] == code:
                return
            time.sleep(0.01)
        raise AssertionError(f"the solver in {work_dir} did not write {code!r}")

    try:
        wait_for(b"0")
        tables = []
        for parameter_file in parameter_files:
            (work_dir / "IN_FM.txt").write_bytes(parameter_file)
            flag.write_bytes(b"1")
            wait_for(b"2")
            tables.append((work_dir / "OUT_M.xls").read_bytes())
        flag.write_bytes(b"Z")
        assert solver.wait(timeout=30) == 0
        return tables
    finally:
        if solver.poll() is None:
            solver.kill()
            solver.wait()


def lay_out(**values):
    """A parameter file as plate_ctl --set lays it out."""
    names = ["load_type", "boundary_type", "elastic_modulus", "poisson_ratio", "thickness",
             "load", "start_radius", "end_radius", "interval_count"]
    units = ["-", "-", "N/mm2", "-", "mm", "N/mm2" if str(values["load_type"]) == "1" else "N",
             "mm", "mm", "-"]
    lines = ["name\tunit\tvalue"] + [f"{name}\t{unit}\t{values[name]}"
                                      for name, unit in zip(names, units)]
    return ("\n".join(lines) + "\n").encode()


EXAMPLE_VALUES = dict(load_type=0, boundary_type=0, elastic_modulus=206000, poisson_ratio=0.3,
                      thickness=3, load=1000, start_radius=10, end_radius=50, interval_count=4)


def pytest_configure(config):
    # The tests that look for warnings catch them themselves.
    config.addinivalue_line("filterwarnings", "ignore::plate_solver.PlateWarning")
