#!/usr/bin/python3
"""Measures the Python package plate_solver (not run by CTest):

- a call of plate_solver.solve at N = 40 against the same job solved in C++
  (the extension's time_solve: the checks, the job, its summary over the
  plate and the table's checks, as plate_ctl solve makes them, in a loop);
- plate_solver.sweep of 10,000 cases at N = 40 on 1, 2 and 4 threads;
- plate_solver.distributed.sweep of the same study on a LocalCluster of two
  worker processes at the batch size its cost model chooses, against the same
  study on two threads, and a no-op task's wall time there.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--repeat 5]

Each figure is the median of the repeats."""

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


def call_overhead(repeat):
    python = median_seconds(lambda: plate_solver.solve(PARAMS), repeat, 2000)
    # The same job solved in C++ alone, 2000 times in a loop of the extension.
    native = statistics.median(_plate.time_solve(PARAMS, 2000) for _ in range(repeat))
    return python, native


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
    python, native = call_overhead(repeat)
    print(f"solve at N = 40: {python * 1e6:.1f} us a call from Python, {native * 1e6:.1f} us "
          f"the same job in C++ ({(python - native) * 1e6:.1f} us for the call, its arrays "
          "and its Result)")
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
