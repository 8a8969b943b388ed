"""plate_solver.sweep against plate_ctl sweep's summary, to the bit; its
refusals and warnings."""

import warnings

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


# Studies whose cases cannot meet the tolerance, each for its own reason:
# (params, vary, plate_ctl's --vary, tolerance, what each case's reason
# names, in case order; None for a case that meets it).
NEARLY_SOLID = {"load_type": 1, "boundary_type": 2, "elastic_modulus": 206000,
                "poisson_ratio": 0.3, "thickness": 3, "load": 0.1, "end_radius": 50,
                "interval_count": 4}
TOLERANCES_NOT_MET = [
    (EXAMPLE, {"boundary_type": [0, 1, 2]}, ["boundary_type=0,1,2"], 1e-15,
     ["boundary_type=0: tolerance=1e-15 cannot be met: the shooting's value settles no closer",
      "boundary_type=1: tolerance=1e-15 cannot be met: the shooting's ten Newton iterations",
      "boundary_type=2: tolerance=1e-15 cannot be met: the estimated relative error stops "
      "falling near 6.6e-15 at interval_count 1024, where rounding outweighs the step"]),
    (NEARLY_SOLID, {"start_radius": [1e-8, 10]}, ["start_radius=1e-8,10"], 1e-6,
     ["start_radius=1e-08: tolerance=1e-06 cannot be met: the estimated relative error stops "
      "falling near 0.0027 at interval_count 128, well above rounding: the small hole's "
      "boundary layer (a hole of 1e-08 in a plate of 50) is not resolved", None]),
]


@pytest.mark.parametrize("params, vary, varies, tolerance, reasons", TOLERANCES_NOT_MET)
def test_each_case_that_cannot_meet_the_tolerance_says_why_as_plate_ctl_sweep_does(
        params, vary, varies, tolerance, reasons):
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        with pytest.raises(plate_solver.SolveError) as failed:
            plate_solver.sweep(params, vary, threads=2, tolerance=tolerance)
    given = [str(w.message) for w in said
             if w.category is plate_solver.PlateWarning and "cannot be met" in str(w.message)]
    expected = [reason for reason in reasons if reason is not None]
    assert len(given) == len(expected)
    for reason, start in zip(given, expected):
        assert reason.startswith(start), reason
    # plate_ctl's warnings word for word, tolerance= for --tolerance; it warns
    # as its workers finish the cases, the module in case order.
    source = (["--input", params] if not isinstance(params, dict)
              else [word for k, v in params.items() for word in ("--set", f"{k}={v}")])
    arguments = ["sweep", *source, "--tolerance", repr(tolerance)]
    for text in varies:
        arguments += ["--vary", text]
    out, err, status = plate_ctl(*arguments, check=False)
    assert status == 1
    prefix = "plate_ctl: warning: "
    theirs = [line[len(prefix):].replace("--tolerance ", "tolerance=", 1)
              for line in err.splitlines() if line.startswith(prefix) and "cannot be met" in line]
    assert sorted(theirs) == sorted(given)
    # The statuses and the values of every case, the study's failure after the warnings.
    columns = failed.value.result
    expected_columns = csv_columns(out)
    assert list(columns["status"]) == expected_columns["status"]
    for status_text, reason in zip(columns["status"], reasons):
        assert status_text.startswith("tolerance-not-met N=") == (reason is not None)
    for name, values in columns.items():
        if name != "status":
            assert np.array_equal(bits(values.astype(np.float64)),
                                  bits(expected_columns[name])), name
    count = sum(reason is not None for reason in reasons)
    assert str(failed.value).startswith(f"sweep: {count} of {len(reasons)} cases could not "
                                        f"meet tolerance={tolerance!r}")


def test_each_reason_comes_back_with_the_records_of_the_cases_that_searched():
    # What a thread or a Dask worker hands back: the records, and the reason of
    # every case that could not meet the tolerance by its index, no other.
    from plate_solver import _plate
    params, vary, _, tolerance, reasons = TOLERANCES_NOT_MET[1]
    fixed, varies = plate_solver._study(params, vary)
    records, said = _plate.solve_range(fixed, varies, 0, len(reasons), 1, False, tolerance)
    assert len(records) == len(reasons) * _plate.case_record_size()
    assert sorted(said) == [i for i, reason in enumerate(reasons) if reason is not None]
    for i, reason in said.items():
        assert reason.startswith(reasons[i]), reason
    # A slice gives the cases' indices in the study, not in the slice.
    params, vary, _, tolerance, reasons = TOLERANCES_NOT_MET[0]
    fixed, varies = plate_solver._study(params, vary)
    _, said = _plate.solve_range(fixed, varies, 1, 3, 1, False, tolerance)
    assert sorted(said) == [1, 2]
    for i, reason in said.items():
        assert reason.startswith(reasons[i]), reason
