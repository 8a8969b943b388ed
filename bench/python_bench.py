#!/usr/bin/python3
"""Measures the Python package plate_solver (not run by CTest):

- a call of plate_solver.solve at N = 40 against the same job solved in C++
  (the extension's time_solve: the checks, the job, its summary over the
  plate and the table's checks, as plate_ctl solve makes them, in a loop),
  in turns, and what the call costs beyond the job;
- plate_solver.sweep of 10,000 cases at N = 40 on 1, 2 and 4 threads;
- plate_solver.distributed.sweep of the same study on a LocalCluster of two
  worker processes at the batch size its cost model chooses, against the same
  study on two threads, and a no-op task's wall time there.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--repeat 5]

Each figure is the median of the repeats; the call's, of its rounds."""

import argparse
import os
import pathlib
import statistics
import time

import plate_solver
from plate_solver import _plate, distributed

EXAMPLE = pathlib.Path(__file__).resolve().parents[1] / "examples" / "IN_FM.txt"
STUDY = {"thickness": "1:6:100", "load": "100:10000:100"}
# The worked example's plate at N = 40, as sweep_bench studies it.
PARAMS = plate_solver._parameter_file(EXAMPLE, {"interval_count": 40})


def median_seconds(work, repeat, inner=1):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(inner):
            work()
        times.append((time.perf_counter() - start) / inner)
    return statistics.median(times)


def call_overhead(repeat, rounds=40, calls=200):
    """A call of solve from Python and the same job solved in C++ (the
    extension's time_solve, `calls` jobs in its own loop), in turns: `calls`
    of each, then the C++ loop again, in `rounds` rounds at 5 repeats (more
    or fewer with the repeats). The speed of a shared machine drifts by more
    than the call costs; each round's difference is against the C++ loops on
    either side of it. Returns the medians of the Python calls, of the C++
    jobs and of the differences."""
    python, native, extra = [], [], []
    for _ in range(max(1, repeat * rounds // 5)):
        before = _plate.time_solve(PARAMS, calls)
        start = time.perf_counter()
        for _ in range(calls):
            plate_solver.solve(PARAMS)
        seconds = (time.perf_counter() - start) / calls
        after = _plate.time_solve(PARAMS, calls)
        python.append(seconds)
        native += [before, after]
        extra.append(seconds - (before + after) / 2)
    return statistics.median(python), statistics.median(native), statistics.median(extra)


def sweeps(repeat):
    out = {}
    for threads in (1, 2, 4):
        seconds = median_seconds(lambda: plate_solver.sweep(PARAMS, STUDY, threads=threads),
                                 repeat)
        out[threads] = seconds
    return out


def dask_figures(repeat):
    from dask.distributed import Client, LocalCluster
    fixed, varies = plate_solver._study(PARAMS, STUDY)
    batch = distributed.batch_size(fixed, varies)
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=":0") as cluster, Client(cluster) as client:
        distributed.sweep(client, PARAMS, STUDY)  # the workers import the module first
        noop = median_seconds(lambda: client.submit(int, 0, pure=False).result(), repeat, 50)
        spread = median_seconds(lambda: distributed.sweep(client, PARAMS, STUDY), repeat)
    two_threads = median_seconds(lambda: plate_solver.sweep(PARAMS, STUDY, threads=2), repeat)
    return batch, noop, spread, two_threads


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=5)
    repeat = parser.parse_args().repeat
    python, native, extra = call_overhead(repeat)
    print(f"solve at N = 40: {python * 1e6:.1f} us a call from Python, {native * 1e6:.1f} us "
          f"the same job in C++; the call, its array and its Result {extra * 1e6:.1f} us "
          "more (median of the rounds' differences)")
    cases = _plate.case_count(*plate_solver._study(PARAMS, STUDY))
    for threads, seconds in sweeps(repeat).items():
        print(f"sweep of {cases} cases at N = 40 on {threads} thread(s): {seconds:.3f} s, "
              f"{cases / seconds:,.0f} cases a second")
    batch, noop, spread, two_threads = dask_figures(repeat)
    tasks = -(-cases // batch)
    print(f"LocalCluster, 2 worker processes: a no-op task {noop * 1e3:.2f} ms; the study in "
          f"{tasks} tasks of {batch} cases: {spread:.3f} s against {two_threads:.3f} s on 2 "
          f"threads ({(spread / two_threads - 1) * 100:+.1f} %)")
    print(f"(on {len(os.sched_getaffinity(0))} CPUs)")


if __name__ == "__main__":
    main()
