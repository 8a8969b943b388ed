#!/usr/bin/python3
"""plate_ctl sweep -j 1 of 10,000 cases, side by side: this build against another.

    bench/sweep_against.py OTHER_PLATE_CTL THIS_PLATE_CTL [--intervals 40 400]
                           [--runs 5] [--cpu 9] [--thickness 1:6:100]
                           [--boundary-type 0] [--accuracy | --tolerance REL]

The study is the sweep benchmark's (bench/sweep_bench.cpp): the worked
example's plate (total force, boundary type 0, r 10 to 50) at N intervals, its
thickness over 1:6:100 and its load over 100:10000:100. For each N the two
commands run in turns, `runs` times each, pinned to one CPU, in a temporary
directory; the table gives the median wall time of each, their ratio
(this / other) and whether the two summaries are the same bytes. The exit
status is 1 when any pair of summaries differs.

`--accuracy` and `--tolerance` are passed on to both sweeps: the error
estimate's three shootings a case (at each interval count tried) are then
the most of the study's time; with `--thickness 1:6:10` it has 1,000 cases. A study of type 1 (`--boundary-type 1`) cannot meet a tolerance that
its shooting leaves: its status 1 is expected of both builds, which must
then print the same warnings as well.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

PARAMETERS = """name\tunit\tvalue
load_type\t-\t0
boundary_type\t-\t{boundary_type}
elastic_modulus\tN/mm2\t206000
poisson_ratio\t-\t0.3
thickness\tmm\t3
load\tN\t1000
start_radius\tmm\t10
end_radius\tmm\t50
interval_count\t-\t{intervals}
"""


def estimate_options(args):
    options = ["--accuracy"] if args.accuracy else []
    return options + (["--tolerance", args.tolerance] if args.tolerance is not None else [])


def run_sweep(plate_ctl, parameter_file, args):
    command = ["taskset", "-c", str(args.cpu), plate_ctl, "sweep", "--input", parameter_file,
               "-j", "1", "--vary", f"thickness={args.thickness}", "--vary",
               "load=100:10000:100", *estimate_options(args)]
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    seconds = time.perf_counter() - start
    # A tolerance that some case cannot meet ends the study with status 1,
    # its summary written and each such case warned of.
    if done.returncode not in (0, 1) or (done.returncode == 1 and args.tolerance is None):
        sys.exit(f"{plate_ctl} sweep failed ({done.returncode}): {done.stderr.decode()}")
    return seconds, (done.returncode, done.stdout, done.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("other")
    parser.add_argument("this")
    parser.add_argument("--intervals", type=int, nargs="+", default=[40, 400])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=9)
    parser.add_argument("--thickness", default="1:6:100")
    parser.add_argument("--boundary-type", type=int, default=0)
    parser.add_argument("--accuracy", action="store_true")
    parser.add_argument("--tolerance")
    args = parser.parse_args()
    same_everywhere = True
    print(f"{'N':>6} {'other s':>9} {'this s':>9} {'ratio':>7}  summary")
    with tempfile.TemporaryDirectory() as work:
        for n in args.intervals:
            parameter_file = os.path.join(work, f"IN_FM_{n}.txt")
            with open(parameter_file, "w", encoding="ascii") as f:
                f.write(PARAMETERS.format(intervals=n, boundary_type=args.boundary_type))
            times = {"other": [], "this": []}
            summaries = {}
            for _ in range(args.runs):
                for which in ("other", "this"):
                    seconds, summary = run_sweep(getattr(args, which), parameter_file, args)
                    times[which].append(seconds)
                    summaries.setdefault(which, summary)
                    if summaries[which] != summary:
                        sys.exit(f"{which}: two runs gave different summaries")
            other = statistics.median(times["other"])
            this = statistics.median(times["this"])
            same = summaries["other"] == summaries["this"]
            same_everywhere = same_everywhere and same
            print(f"{n:>6} {other:>9.3f} {this:>9.3f} {this / other:>7.3f}  "
                  f"{'same bytes' if same else 'DIFFERENT'} ({len(summaries['this'][1])} bytes)")
    return 0 if same_everywhere else 1


if __name__ == "__main__":
    sys.exit(main())
