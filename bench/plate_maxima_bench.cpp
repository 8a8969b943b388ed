// What the peaks over the whole span add to a solve: each iteration solves a
// job in this process twice, in alternating order, once with its rows handed
// to a receiver that keeps nothing, once with every row taken by a
// peak_finder and the refinement after the last. Counters: "solve_us" is the
// first's time, "added" the second's extra time over it, relative, and
// "refine_us" what finish() takes of that extra (the rest is take(), row by
// row). The manual time is the second's.
//
//   plate_maxima_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/parameter_layout.h"
#include "engine/plate_maxima.h"
#include "engine/solve_job.h"

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

// Plates of the three edge types: the plate whose sigma_r peaks between rows
// (type 2, integrated inwards), the worked example clamped and guided (type
// 0), and the same simply supported inside (type 1).
plate::prepared_job job_of(int which, int interval_count) {
    const char* const plates[3][8] = {
        {"load_type=0", "boundary_type=2", "elastic_modulus=70000", "poisson_ratio=0.33",
         "thickness=1.768098", "load=500", "start_radius=400", "end_radius=20"},
        {"load_type=0", "boundary_type=0", "elastic_modulus=206000", "poisson_ratio=0.3",
         "thickness=3", "load=1000", "start_radius=10", "end_radius=50"},
        {"load_type=1", "boundary_type=1", "elastic_modulus=206000", "poisson_ratio=0.3",
         "thickness=3", "load=0.01", "start_radius=10", "end_radius=50"},
    };
    std::vector<std::string> assignments(plates[which], plates[which] + 8);
    assignments.push_back("interval_count=" + std::to_string(interval_count));
    return plate::prepare_job_file(
        plate::lay_out_parameter_file(plate::values_from_assignments(assignments)));
}

void solve_alone(const plate::prepared_job& job) {
    const plate::shot_job shot = plate::shoot_job(job);
    plate::stream_rows(shot, [](const plate::table_row& row, const char*, std::size_t) {
        benchmark::DoNotOptimize(row.stress);
    });
}

// Returns the time that finish() took.
double solve_with_peaks(const plate::prepared_job& job) {
    const plate::shot_job shot = plate::shoot_job(job);
    plate::peak_finder finder(shot);
    plate::stream_rows(shot, [&finder](const plate::table_row& row, const char*, std::size_t) {
        finder.take(row);
    });
    const steady::time_point start = steady::now();
    plate::plate_peaks peaks = finder.finish();
    const double refine = seconds_since(start);
    benchmark::DoNotOptimize(peaks);
    return refine;
}

void peaks_against_solve(benchmark::State& state) {
    const plate::prepared_job job =
        job_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double alone = 0, with_peaks = 0, refine = 0;
    bool alone_first = true;
    for (auto _ : state) {
        double a = 0, b = 0, r = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const steady::time_point start = steady::now();
            if ((pass == 0) == alone_first) {
                solve_alone(job);
                a = seconds_since(start);
            } else {
                r = solve_with_peaks(job);
                b = seconds_since(start);
            }
        }
        alone_first = !alone_first;
        alone += a;
        with_peaks += b;
        refine += r;
        state.SetIterationTime(b);
    }
    state.counters["solve_us"] = 1e6 * alone / static_cast<double>(state.iterations());
    state.counters["added"] = (with_peaks - alone) / alone;
    state.counters["refine_us"] = 1e6 * refine / static_cast<double>(state.iterations());
}
BENCHMARK(peaks_against_solve)
    ->ArgsProduct({{0, 1, 2}, {40, 400}})
    ->ArgNames({"plate", "N"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
