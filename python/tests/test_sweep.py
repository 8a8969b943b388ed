"""plate_solver.sweep against plate_ctl sweep's summary, to the bit; its
refusals and warnings."""

import numpy as np
import pytest

import plate_solver
from conftest import EXAMPLE, EXAMPLE_VALUES, bits, csv_columns, plate_ctl

STUDIES = [
    # (params, vary as the module takes it, plate_ctl's --vary, extra options)
    (EXAMPLE, {"boundary_type": [0, 1, 2], "thickness": "1:6:11"},
     ["boundary_type=0,1,2", "thickness=1:6:11"], []),
    ({k: v for k, v in EXAMPLE_VALUES.items() if k not in ("load", "load_type", "interval_count")},
     {"load": "100:10000:5:log", "load_type": [0, 1], "interval_count": [4, 40, 400]},
     ["load=100:10000:5:log", "load_type=0,1", "interval_count=4,40,400"], []),
    (EXAMPLE, {"poisson_ratio": [0.25, 0.3], "end_radius": np.array([30.0, 50.5])},
     ["poisson_ratio=0.25,0.3", "end_radius=30.0,50.5"], ["--accuracy"]),
]


def plate_ctl_summary(params, varies, options):
    source = (["--input", params] if not isinstance(params, dict)
              else ["--set", *(f"{k}={v}" for k, v in params.items())])
    arguments = ["sweep", *source, *options]
    for vary in varies:
        arguments += ["--vary", vary]
    return csv_columns(plate_ctl(*arguments)[0])


@pytest.mark.parametrize("params, vary, varies, options", STUDIES)
def test_sweep_on_four_threads_is_plate_ctl_sweep_to_the_bit(params, vary, varies, options):
    columns = plate_solver.sweep(params, vary, threads=4, accuracy="--accuracy" in options)
    expected = plate_ctl_summary(params, varies, options)
    assert list(columns) == list(expected)
    for name, values in columns.items():
        assert not values.flags.writeable
        if name == "status":
            assert list(values) == expected[name]
        else:
            assert np.array_equal(bits(values.astype(np.float64)), bits(expected[name])), name


def test_threads_change_no_bit():
    vary = {"thickness": "1:6:40", "boundary_type": [0, 1, 2]}
    one = plate_solver.sweep(EXAMPLE, vary, threads=1)
    several = plate_solver.sweep(EXAMPLE, vary, threads=7)
    for name in one:
        if name != "status":
            assert np.array_equal(bits(one[name].astype(np.float64)),
                                  bits(several[name].astype(np.float64))), name
    assert one["boundary_type"].dtype == np.int64
    assert list(one["status"]) == list(several["status"])


def test_a_case_summary_is_the_solve_summary_of_the_case():
    columns = plate_solver.sweep(EXAMPLE, {"thickness": [2, 3]})
    summary = plate_solver.solve(EXAMPLE, thickness=3).summary()
    for name, value in summary.items():
        assert columns[name][1] == value, name


def test_refused_cases_are_listed_as_plate_ctl_lists_them():
    with pytest.raises(plate_solver.InputError) as refused:
        plate_solver.sweep(EXAMPLE, {"thickness": [0, 1, -1]})
    _, said, status = plate_ctl("sweep", "--input", EXAMPLE, "--vary", "thickness=0,1,-1",
                                check=False)
    assert status == 2
    message = str(refused.value)
    assert message.startswith("sweep: 2 of 3 cases have parameters that would spoil the job")
    assert message.split("\n")[1:] == [line for line in said.splitlines() if line.startswith("  ")]
    with pytest.warns(plate_solver.PlateWarning, match="force=True: 2 of 3 cases"):
        with pytest.raises(plate_solver.SolveError) as failed:
            plate_solver.sweep(EXAMPLE, {"thickness": [0, 1, -1]}, force=True)
    assert list(failed.value.result["status"])[1] == "ok"


@pytest.mark.parametrize("vary, error, words", [
    ({"thicknes": [1, 2]}, plate_solver.InputError, "unknown parameter 'thicknes'"),
    ({"thickness": []}, plate_solver.InputError, "vary thickness: no value"),
    ({"thickness": "1:6"}, plate_solver.InputError, "VALUES is START:STOP:COUNT"),
    ({"thickness": [1, "2,5"]}, plate_solver.InputError, "holds ',' or ':'"),
    ({"thickness": [1, float("nan")]}, plate_solver.InputError, "the value 'nan' is not a finite number"),
    ({"thickness": 3}, TypeError, "vary thickness: a list of values"),
    ({"interval_count": [4, 4.5]}, TypeError, "interval_count takes a whole number"),
    ({}, TypeError, "vary is a dict"),
])
def test_wrong_varies_are_refused_by_name(vary, error, words):
    with pytest.raises(error) as refused:
        plate_solver.sweep(EXAMPLE, vary)
    assert words in str(refused.value)


def test_deep_deflections_are_a_plate_warning():
    with pytest.warns(plate_solver.PlateWarning, match="in 1 of 2 cases the largest deflection"):
        plate_solver.sweep(EXAMPLE, {"thickness": [0.5, 3]})


def test_cases_that_cannot_meet_the_tolerance_keep_their_rows_as_plate_ctl_sweep_does():
    # Boundary type 1's shooting leaves more than 1e-7 that no interval count
    # removes: those cases are computed at the count the search reached, the
    # others at the count that meets it, and the study then fails.
    vary = {"boundary_type": [1, 0, 1]}
    with pytest.raises(plate_solver.SolveError) as failed:
        plate_solver.sweep(EXAMPLE, vary, threads=2, tolerance=1e-7)
    out, said, status = plate_ctl("sweep", "--input", EXAMPLE, "--tolerance", "1e-7",
                                  "--vary", "boundary_type=1,0,1", check=False)
    assert status == 1
    message = str(failed.value)
    assert message == ("sweep: 2 of 3 cases could not meet tolerance=1e-07; the summary holds "
                       "their values at the interval count the search reached, their status "
                       "says tolerance-not-met and that count")
    assert "plate_ctl: " + message.replace("tolerance=", "--tolerance ") in said
    columns = failed.value.result
    expected = csv_columns(out)
    assert list(columns) == list(expected)
    for name, values in columns.items():
        if name == "status":
            assert list(values) == expected[name]
        else:
            assert np.array_equal(bits(values.astype(np.float64)), bits(expected[name])), name
    assert columns["status"][0].startswith("tolerance-not-met N=")
    assert list(columns["status"][1:]) == ["ok", columns["status"][0]]


def test_a_tolerance_met_by_every_case_fails_nothing():
    columns = plate_solver.sweep(EXAMPLE, {"boundary_type": [0, 2]}, tolerance=1e-7)
    assert list(columns["status"]) == ["ok", "ok"]
