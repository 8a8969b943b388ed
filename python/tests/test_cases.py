"""Case jobs (a plate by its edges and loads) through plate_solver: the dict
takes every key the engine takes, and the results are plate_ctl's."""

import numpy as np
import pytest

import plate_solver
from conftest import bits, csv_columns, plate_ctl

PLATE = dict(elastic_modulus=206000, poisson_ratio=0.3, thickness=3, start_radius=10,
             end_radius=50, interval_count=40)
CASES = [
    dict(inner_edge="free", outer_edge="simply_supported", pressure=0.1),
    dict(inner_edge="clamped", outer_edge="free", outer_force=500, outer_moment=-20),
    dict(inner_edge="guided", outer_edge="clamped", ring_force=300, ring_radius=27.5),
    dict(outer_edge="clamped", pressure=0.2, start_radius=0),
]


def set_words(values):
    return ["--set", *(f"{name}={value}" for name, value in values.items())]


@pytest.mark.parametrize("case", CASES)
def test_a_case_job_is_plate_ctl_solves_to_the_bit(case):
    values = {**PLATE, **case}
    result = plate_solver.solve(values)
    csv = csv_columns(plate_ctl("solve", *set_words(values), "--format", "csv")[0])
    for column in result.COLUMNS:
        assert np.array_equal(bits(getattr(result, column)), bits(csv[column])), column
    assert result.table() == plate_ctl("solve", *set_words(values), "--output", "-")[0]
    assert result.parameters["outer_edge"] == case["outer_edge"]


def test_a_sweep_over_edge_words_and_case_loads_is_plate_ctls():
    vary = {"outer_edge": ["simply_supported", "clamped"], "pressure": "0.05:0.2:4"}
    columns = plate_solver.sweep({**PLATE, "inner_edge": "free"}, vary, threads=4)
    expected = csv_columns(plate_ctl("sweep", *set_words({**PLATE, "inner_edge": "free"}),
                                     "--vary", "outer_edge=simply_supported,clamped",
                                     "--vary", "pressure=0.05:0.2:4")[0])
    assert list(columns) == list(expected)
    assert list(columns["outer_edge"]) == ["simply_supported"] * 4 + ["clamped"] * 4
    for name in expected:
        if name in ("outer_edge", "status"):
            assert list(columns[name]) == list(expected[name]), name
        else:
            assert np.array_equal(bits(columns[name]), bits(expected[name])), name


def test_a_case_that_cannot_be_solved_is_refused_even_with_force():
    values = {**PLATE, "inner_edge": "free", "outer_edge": "free", "pressure": 0.1}
    for force in (False, True):
        with pytest.raises(plate_solver.InputError, match="cannot be solved as its lines describe it"):
            plate_solver.solve(values, force=force)
    with pytest.raises(plate_solver.InputError, match="inner_edge='hinged'"):
        plate_solver.solve({**values, "inner_edge": "hinged"})
    with pytest.raises(TypeError, match="inner_edge takes a word"):
        plate_solver.solve({**values, "inner_edge": 1})


def test_a_case_load_is_designed_as_plate_ctl_designs_it():
    values = {**PLATE, "inner_edge": "free", "outer_edge": "simply_supported"}
    answer = plate_solver.design(values, "pressure", (0.01, 1), ["max_sigma_vm<=150"],
                                 maximize=True)
    report = plate_ctl("design", *set_words(values), "--find", "pressure", "--range", "0.01:1",
                       "--limit", "max_sigma_vm<=150", "--maximize")[0]
    assert answer.report.encode() == report
