"""plate_solver.design against plate_ctl design: the same answer, summary and
margins to the bit; its refusals and failures."""

import pytest

import plate_solver
from conftest import EXAMPLE, EXAMPLE_VALUES, plate_ctl

FREE_EDGE = dict(load_type=0, boundary_type=1, elastic_modulus=206000, poisson_ratio=0.3,
                 load=200, start_radius=5, end_radius=40, interval_count=40)

DESIGNS = [
    # (params, keywords, plate_ctl's options)
    (EXAMPLE, dict(find="thickness", range=(1, 10), limits=["max_abs_sigma_r<=150"]),
     ["--input", EXAMPLE, "--find", "thickness", "--range", "1:10", "--limit", "max_abs_sigma_r<=150"]),
    ({k: v for k, v in EXAMPLE_VALUES.items() if k != "load"},
     dict(find="load", range=(100, 5000), limits={"max_sigma_r": 150}, maximize=True,
          tolerance=1e-8),
     ["--set", *(f"{k}={v}" for k, v in EXAMPLE_VALUES.items() if k != "load"), "--find", "load",
      "--range", "100:5000", "--limit", "max_sigma_r<=150.0", "--maximize", "--tolerance", "1e-8"]),
    (FREE_EDGE, dict(find="thickness", range=(0.1, 10), limits=["max_sigma_vm<=200", "max_abs_w<=1"],
                     precision=1e-9),
     ["--set", *(f"{k}={v}" for k, v in FREE_EDGE.items()), "--find", "thickness", "--range",
      "0.1:10", "--limit", "max_sigma_vm<=200", "--limit", "max_abs_w<=1", "--precision", "1e-9"]),
]


@pytest.mark.parametrize("params, keywords, options", DESIGNS)
def test_design_is_plate_ctl_designs_answer_to_the_bit(params, keywords, options):
    answer = plate_solver.design(params, **keywords)
    report, said, _ = plate_ctl("design", *options)
    assert answer.report.encode() == report
    name, value = report.decode().split("\n")[0].split("=")
    assert name == keywords["find"] and answer.value == float(value)
    assert f"plate_ctl: {answer.found}" in said
    lines = dict(line.split("\t")[:2] for line in report.decode().splitlines()[1:])
    for quantity, value in answer.summary.items():
        if quantity != "status":
            assert value == float(lines[quantity]), quantity
    for limit, margin in answer.margins.items():
        assert margin == float(lines["margin " + limit]) and margin >= 0
    assert answer.interval_count == int(lines["interval_count"])


def test_a_range_with_no_answer_raises_solve_error():
    with pytest.raises(plate_solver.SolveError) as failed:
        plate_solver.design(EXAMPLE, "thickness", (1, 2), ["max_abs_sigma_r<=150"])
    _, said, status = plate_ctl("design", "--input", EXAMPLE, "--find", "thickness", "--range",
                                "1:2", "--limit", "max_abs_sigma_r<=150", check=False)
    assert status == 1 and said == f"plate_ctl: {failed.value}\n"


def test_an_unlimited_stress_above_sigma_r_is_a_plate_warning():
    with pytest.warns(plate_solver.PlateWarning, match="design: at the answer the largest .sigma_t."):
        plate_solver.design(FREE_EDGE, "thickness", (0.1, 10), ["max_abs_sigma_r<=200"])


@pytest.mark.parametrize("keywords, error, words", [
    (dict(find="interval_count"), plate_solver.InputError, "interval_count"),
    (dict(find="thicknes"), plate_solver.InputError, "thicknes"),
    (dict(limits=["max_abs_sigma<=150"]), plate_solver.InputError, "max_abs_sigma"),
    (dict(limits=[]), plate_solver.InputError, "at least one limit"),
    (dict(range=(1, float("nan"))), plate_solver.InputError, "range's hi nan is not a finite number"),
    (dict(range=(3, 1)), plate_solver.InputError, "--range"),
    (dict(range=3), TypeError, "range is a pair"),
    (dict(precision=2), plate_solver.InputError, "precision 2 is not a relative precision"),
    (dict(limits={"max_abs_sigma_r": "150"}), TypeError, "limit max_abs_sigma_r: a number"),
    (dict(range=(0, 10)), plate_solver.InputError, "the range reaches parameters"),
])
def test_wrong_searches_are_refused_by_name(keywords, error, words):
    arguments = dict(find="thickness", range=(1, 10), limits=["max_abs_sigma_r<=150"])
    arguments.update(keywords)
    with pytest.raises(error) as refused:
        plate_solver.design(EXAMPLE, **arguments)
    assert words in str(refused.value)
