"""plate_solver.solve against the resident solver's tables and plate_ctl
solve's CSV; its refusals, failures and warnings; jobs on several threads."""

import os
import threading
import warnings

import numpy as np
import pytest

import plate_solver
from conftest import EXAMPLE, EXAMPLE_VALUES, bits, csv_columns, lay_out, plate_ctl, resident_tables

# Jobs of every boundary type and both load types, from the file, from a
# dict and with overrides over the file.
JOBS = [
    ("the worked example", str(EXAMPLE), {}),
    ("its bytes, a pressure on type 2", EXAMPLE.read_bytes(),
     {"load_type": 1, "boundary_type": 2, "load": 0.25, "interval_count": 40}),
    ("a dict, type 1", {**EXAMPLE_VALUES, "boundary_type": 1, "interval_count": 100}, {}),
    ("a path object, thinner", EXAMPLE, {"thickness": "2.5", "interval_count": 37}),
]


def parameter_file_of(params, overrides):
    if isinstance(params, dict):
        return lay_out(**{**params, **overrides})
    base = params if isinstance(params, bytes) else open(params, "rb").read()
    if not overrides:
        return base
    return lay_out(**{**EXAMPLE_VALUES, **overrides})


@pytest.fixture(scope="module")
def solved():
    return [plate_solver.solve(params, **overrides) for _, params, overrides in JOBS]


def test_tables_are_the_resident_solvers_bytes(solved, tmp_path):
    files = [parameter_file_of(params, overrides) for _, params, overrides in JOBS]
    for (name, _, _), result, table in zip(JOBS, solved, resident_tables(tmp_path, files)):
        assert result.table() == table, name


def test_columns_are_plate_ctl_solves_csv_to_the_bit(solved, tmp_path):
    for (name, params, overrides), result in zip(JOBS, solved):
        input_file = tmp_path / "job.txt"
        input_file.write_bytes(parameter_file_of(params, overrides))
        csv = csv_columns(plate_ctl("solve", "--input", input_file, "--format", "csv")[0])
        assert list(csv) == list(result.COLUMNS), name
        for column in result.COLUMNS:
            values = getattr(result, column)
            assert values.dtype == np.float64 and not values.flags.writeable
            assert np.array_equal(bits(values), bits(csv[column])), (name, column)
        assert np.isnan(result.Pe[-1]), name


def test_summary_is_the_sweeps_row_and_the_table_the_worked_examples(solved):
    summary = solved[0].summary()
    assert summary["status"] == "ok"
    assert summary["max_abs_sigma_r"] == 124.83073694395873
    assert summary["r_at_max_abs_sigma_r"] == 10
    assert len(solved[0].table()) == 394
    assert solved[0].table().endswith(b"50.000000\t-0.051586\t0.000000\t0.000135\t-68.904497\t-45.936331\r\n")
    assert solved[0].parameters["interval_count"] == 4


def test_accuracy_is_the_estimate_of_the_job(solved):
    estimate = solved[0].accuracy()
    assert estimate["available"] and estimate["interval_count"] == 4
    assert estimate["w"]["dominant"] == "discretisation"
    assert 0 < estimate["w"]["estimated"] < 1e-6
    assert estimate["w"]["largest"] == np.max(np.abs(solved[0].w))
    # What plate_ctl prints, to its two digits.
    _, said, _ = plate_ctl("solve", "--input", EXAMPLE, "--accuracy")
    assert f"w        {estimate['w']['estimated']:.2g}" in said


@pytest.mark.parametrize("overrides, problem", [
    ({"thickness": 0}, 'line 6, thickness "0" (read as 0): the thickness must be above 0'),
    ({"poisson_ratio": 1}, 'line 5, poisson_ratio "1"'),
    ({"interval_count": 0}, 'line 10, interval_count "0"'),
    ({"start_radius": 50}, "start_radius"),
])
def test_refused_parameters_raise_input_error_with_plate_ctls_words(overrides, problem, tmp_path):
    with pytest.raises(plate_solver.InputError) as refused:
        plate_solver.solve(EXAMPLE, **overrides)
    message = str(refused.value)
    assert message.startswith("solve: the job's parameters would not give a table to trust")
    assert problem in message
    input_file = tmp_path / "job.txt"
    input_file.write_bytes(lay_out(**{**EXAMPLE_VALUES, **overrides}))
    _, said, status = plate_ctl("solve", "--input", input_file, check=False)
    assert status == 2
    # Every problem line is plate_ctl's, word for word.
    assert message.split("\n")[1:] == [line for line in said.splitlines() if line.startswith("  ")]


@pytest.mark.parametrize("params, overrides, error, words", [
    (EXAMPLE, {"thickness": float("nan")}, plate_solver.InputError, "thickness='nan': the value is not a finite number"),
    (EXAMPLE, {"thickness": float("inf")}, plate_solver.InputError, "thickness='inf'"),
    (EXAMPLE, {"thicknes": 3}, plate_solver.InputError, "unknown parameter 'thicknes'"),
    (EXAMPLE, {"thickness": "3mm"}, plate_solver.InputError, "thickness='3mm': the value is not a number"),
    (EXAMPLE, {"interval_count": 4.5}, TypeError, "interval_count takes a whole number"),
    (EXAMPLE, {"thickness": [3]}, TypeError, "thickness takes a number"),
    (EXAMPLE, {"thickness": True}, TypeError, "thickness takes a number, not a bool"),
    ({"thickness": 3}, {}, plate_solver.InputError, "load_type is missing"),
    ({**EXAMPLE_VALUES, 7: 1}, {}, TypeError, "parameter names are str"),
    (42, {}, TypeError, "params is a parameter file's path"),
    ("/no/such/IN_FM.txt", {}, plate_solver.InputError, "cannot read the parameter file /no/such/IN_FM.txt"),
])
def test_wrong_names_types_and_values_are_refused_by_name(params, overrides, error, words):
    with pytest.raises(error) as refused:
        plate_solver.solve(params, **overrides)
    assert words in str(refused.value)


def test_a_table_of_nans_raises_solve_error_holding_it():
    # Boundary type 3 continues a previous job; a first job starts at radius 0.
    with pytest.warns(plate_solver.PlateWarning, match="boundary_type \"3\""):
        with pytest.raises(plate_solver.SolveError) as failed:
            plate_solver.solve(EXAMPLE, boundary_type=3)
    assert "nan" in str(failed.value).lower()
    assert np.isnan(failed.value.result.w).any()


def test_forced_problems_and_deep_deflections_are_plate_warnings():
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        plate_solver.solve(EXAMPLE, thickness=0.5, poisson_ratio=0.6)
    messages = [str(w.message) for w in said if w.category is plate_solver.PlateWarning]
    assert any("more than half the thickness" in m for m in messages)
    assert any("poisson_ratio" in m for m in messages)
    with pytest.warns(plate_solver.PlateWarning, match="computed with force=True: line 6"):
        plate_solver.solve(EXAMPLE, thickness=-3, force=True)


def test_jobs_on_several_threads_at_once_are_the_jobs_alone():
    jobs = [{"boundary_type": b, "interval_count": n, "thickness": h}
            for b in (0, 1, 2) for n in (40, 3000) for h in (2, 3)]
    alone = [plate_solver.solve(EXAMPLE, **job) for job in jobs]
    together = [[None] * len(jobs) for _ in range(4)]

    def solve_all(t):
        for k in range(len(jobs)):
            j = (k * 5 + t) % len(jobs)
            together[t][j] = plate_solver.solve(EXAMPLE, **jobs[j])

    threads = [threading.Thread(target=solve_all, args=(t,)) for t in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for t in range(4):
        for j, result in enumerate(together[t]):
            assert result.table() == alone[j].table()
            assert all(np.array_equal(bits(a), bits(b))
                       for a, b in zip(result.columns().values(), alone[j].columns().values()))


def test_arrays_are_read_only():
    result = plate_solver.solve(EXAMPLE)
    with pytest.raises(ValueError):
        result.w[0] = 1.0


def test_a_result_keeps_what_it_shows_and_pickles_and_copies_as_plain_values():
    import copy
    import pickle
    result = plate_solver.solve(EXAMPLE, interval_count=40)
    # The same objects each time they are asked for; the summary a copy.
    assert result.w is result.w and result.columns()["w"] is result.w
    assert result.table() is result.table()
    assert result.parameters is result.parameters
    first = result.summary()
    first["status"] = "changed"
    assert result.summary()["status"] == "ok"
    assert len(result) == 41 and repr(result) == "<plate_solver.Result: 41 rows, r 10 to 50>"
    for again in (pickle.loads(pickle.dumps(result)), copy.copy(result), copy.deepcopy(result)):
        assert type(again) is plate_solver.Result and len(again) == 41
        assert again.table() == result.table()
        assert again.summary() == result.summary()
        assert again.parameters == result.parameters
        assert again.parameter_file() == result.parameter_file()
        for name in result.COLUMNS:
            assert np.array_equal(bits(getattr(again, name)), bits(getattr(result, name))), name
        assert again.accuracy() == result.accuracy()
