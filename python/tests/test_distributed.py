"""plate_solver.distributed.sweep on a LocalCluster of two worker processes on
the loopback: the same bits as plate_solver.sweep, with a worker killed in
the middle of a study too."""

import os
import signal
import threading
import time
import warnings

import numpy as np
import pytest

import plate_solver
from plate_solver import distributed
from conftest import EXAMPLE, bits

dask_distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    cluster = dask_distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                            host="127.0.0.1", dashboard_address=":0")
    with cluster, dask_distributed.Client(cluster) as client:
        yield client


def assert_same_columns(got, expected):
    assert list(got) == list(expected)
    for name, values in expected.items():
        if name == "status":
            assert list(got[name]) == list(values)
        else:
            assert got[name].dtype == values.dtype, name
            assert np.array_equal(bits(got[name].astype(np.float64)),
                                  bits(values.astype(np.float64))), name


@pytest.mark.parametrize("vary, batch, accuracy", [
    ({"boundary_type": [0, 1, 2], "thickness": "1:6:11"}, 7, False),
    ({"thickness": "1:6:500", "load_type": [0, 1]}, None, False),
    ({"interval_count": [4, 40, 400], "poisson_ratio": "0.2:0.4:5"}, 2, True),
])
def test_distributed_sweep_is_the_sweep_to_the_bit(client, vary, batch, accuracy):
    expected = plate_solver.sweep(EXAMPLE, vary, accuracy=accuracy)
    got = distributed.sweep(client, EXAMPLE, vary, batch=batch, accuracy=accuracy)
    assert_same_columns(got, expected)


def warned_and_failed(study):
    """What a study that fails warns of, and its SolveError."""
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        with pytest.raises(plate_solver.SolveError) as failed:
            study()
    return [str(w.message) for w in said if w.category is plate_solver.PlateWarning], failed.value


def test_cases_that_cannot_meet_the_tolerance_fail_as_the_sweep_fails(client):
    vary = {"boundary_type": [1, 0, 1]}
    warned, expected = warned_and_failed(
        lambda: plate_solver.sweep(EXAMPLE, vary, tolerance=1e-7))
    got_warned, got = warned_and_failed(
        lambda: distributed.sweep(client, EXAMPLE, vary, batch=1, tolerance=1e-7))
    assert str(got) == str(expected)
    assert_same_columns(got.result, expected.result)
    # Each case's reason too, in case order, whichever worker computed it.
    assert got_warned == warned
    assert [w.split(":")[0] for w in warned if "cannot be met" in w] == ["boundary_type=1"] * 2


def test_a_worker_killed_in_the_middle_loses_no_case_and_counts_none_twice(client):
    vary = {"thickness": "1:6:160", "boundary_type": [0, 2]}
    overrides = {"interval_count": "3000"}
    params = {**dict(load_type=0, elastic_modulus=206000, poisson_ratio=0.3, load=1000,
                     start_radius=10, end_radius=50), **overrides}
    expected = plate_solver.sweep(params, vary)
    before = set(client.run(os.getpid).values())
    outcome = {}
    study = threading.Thread(target=lambda: outcome.setdefault(
        "columns", distributed.sweep(client, params, vary, batch=8)))
    study.start()
    # Once tasks run, the worker with the most of them is killed outright.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not any(client.processing().values()):
        time.sleep(0.01)
    time.sleep(0.3)
    assert study.is_alive(), "the study ended before a worker could be killed"
    processing = client.processing()
    victim = max(processing, key=lambda worker: len(processing[worker]))
    os.kill(client.run(os.getpid, workers=[victim])[victim], signal.SIGKILL)
    study.join(timeout=120)
    assert not study.is_alive()
    assert_same_columns(outcome["columns"], expected)
    # The nanny started a worker in the killed one's place.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and set(client.run(os.getpid).values()) == before:
        time.sleep(0.1)
    assert set(client.run(os.getpid).values()) != before


def test_batches_follow_the_cost_of_a_case():
    fixed = plate_solver._fixed_values(EXAMPLE)
    longer = list(fixed)
    longer[plate_solver.parameter_names().index("interval_count")] = "4000"
    small = distributed.batch_size(fixed, ["thickness=1:6:100"])
    large = distributed.batch_size(longer, ["thickness=1:6:100"])
    assert small > large >= 1
    assert distributed.batches(10, 4) == [(0, 4), (4, 8), (8, 10)]


def test_refusals_come_before_any_task(client):
    with pytest.raises(plate_solver.InputError, match="sweep: 1 of 2 cases"):
        distributed.sweep(client, EXAMPLE, {"thickness": [0, 1]})
    with pytest.raises(plate_solver.InputError, match="batch 0"):
        distributed.sweep(client, EXAMPLE, {"thickness": [2, 1]}, batch=0)
