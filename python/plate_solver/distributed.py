"""A parameter study spread over a Dask cluster: the cases of
``plate_solver.sweep`` cut into batches, one task a batch, each task shipping
only the study's description (its fixed values and its varies, a few hundred
bytes) and its range of cases. The results come back in case order, the same
bits as ``plate_solver.sweep``'s.

    from dask.distributed import Client, LocalCluster
    from plate_solver import distributed
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True) as cluster, \\
            Client(cluster) as client:
        columns = distributed.sweep(client, "IN_FM.txt", vary={"thickness": "1:6:1001"})

Every worker must import the same plate_solver build as the client: a case's
record crosses as its bytes.
"""

import math
import uuid

from . import _plate
from . import (_columns_of, _study, _threads, _tolerance, _warn, InputError)

# What a task costs beyond its cases on a 2-CPU LocalCluster here (a no-op
# task's wall time), and the share of a study that this overhead may take.
TASK_OVERHEAD_SECONDS = 1.8e-3
OVERHEAD_SHARE = 0.05
# A batch is sized for twice the time that keeps the overhead at its share,
# as the cost model's estimate of a case may be short of its time by as much.
SAFETY = 2.0


def solve_slice(fixed, varies, first, end, accuracy=False, tolerance=0.0):
    """Cases [first, end) of the study (fixed, varies), on one thread: their
    summary records' bytes, in case order, and a dict from the index of each
    case that could not meet the tolerance to why. What a task runs on a
    worker."""
    return _plate.solve_range(list(fixed), list(varies), first, end, 1, accuracy, tolerance)


def batch_size(fixed, varies):
    """Cases a task, from the engine's cost model of a case (its Runge-Kutta
    steps at this machine's measured speed): enough that the task's overhead
    stays under OVERHEAD_SHARE of its time; larger N, fewer cases."""
    _, case_seconds = _plate.case_cost(list(fixed), list(varies))
    task_seconds = SAFETY * TASK_OVERHEAD_SECONDS / OVERHEAD_SHARE
    return max(1, math.ceil(task_seconds / max(case_seconds, 1e-9)))


def batches(count, batch):
    """The case ranges [first, end) of `count` cases, `batch` a range."""
    return [(first, min(first + batch, count)) for first in range(0, count, batch)]


def sweep(client, params, vary, batch=None, *, force=False, accuracy=False, tolerance=None,
          units="N-mm"):
    """plate_solver.sweep's study on a dask.distributed Client: the same
    arguments (threads aside: each task runs on one of a worker's threads),
    the same checks before any case runs (on this process), the same dict of
    columns, the same bits. `batch` cases a task; by default from the cost
    model (batch_size). The cases are checked on this process's CPUs
    before any task is submitted. A batch whose worker dies is run again by Dask on
    another; each batch's result is taken once, in case order."""
    fixed, varies = _study(params, vary)
    tolerance = _tolerance(tolerance)
    # The checks on every CPU of this process, as sweep checks them.
    _warn(_plate.check_study(fixed, varies, bool(force), str(units), _threads(None)))
    count = _plate.case_count(fixed, varies)
    if batch is None:
        batch = batch_size(fixed, varies)
    elif isinstance(batch, bool) or not isinstance(batch, int) or batch < 1:
        raise InputError(f"batch {batch!r}: a whole number of cases above 0")
    fixed, varies = tuple(fixed), tuple(varies)
    # Task names of this call alone: a study run twice is computed twice.
    name = f"plate_solver-slice-{uuid.uuid4().hex[:12]}"
    futures = [
        client.submit(solve_slice, fixed, varies, first, end, bool(accuracy), tolerance,
                      key=f"{name}-{first}-{end}")
        for first, end in batches(count, batch)
    ]
    try:
        slices = client.gather(futures)
    finally:
        for future in futures:
            future.release()
    records = b"".join(records for records, _ in slices)
    reasons = {}
    for _, said in slices:
        reasons.update(said)
    return _columns_of(list(fixed), list(varies), records, bool(accuracy), str(units),
                       tolerance, reasons)

