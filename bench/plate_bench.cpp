// Speed of the innermost step, of whole jobs and of the table writer.
// Run: build/bench/plate_bench  (in a scratch directory: jobs write their files there)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/rk4_step.h"

namespace {

void set_example_plate(std::int32_t intervals) {
    plate_job = plate_job_record{};
    plate_job.poisson_ratio = 0.3;
    plate_job.thickness = 3;
    plate_job.elastic_modulus = 206000;
    plate_job.load = 1000;
    plate_job.start_radius = 10;
    plate_job.end_radius = 50;
    plate_job.interval_count = intervals;
    plate_job.pi = plate_pi;
    plate_job.rigidity = 509340.65934065933;
    plate_job.step = 40.0 / (10.0 * intervals);
    plate_job.radius = 10;
    plate_job.state[2] = -0.000368;
}

void rk4_step_on_the_record(benchmark::State& state) {
    set_example_plate(1000000000 / 10);
    for (auto _ : state) {
        rk4_step();
        benchmark::DoNotOptimize(plate_job.state);
    }
}
BENCHMARK(rk4_step_on_the_record);

void whole_job(benchmark::State& state) {
    const int intervals = static_cast<int>(state.range(0));
    {
        std::FILE* in = std::fopen("IN_FM.txt", "wb");
        std::fprintf(in,
                     "h\nload_type\t-\t0\nboundary_type\t-\t0\nE\t-\t206000\nnu\t-\t0.3\n"
                     "h\t-\t3\nP\t-\t1000\nr0\t-\t10\nr1\t-\t50\nN\t-\t%d\n",
                     intervals);
        std::fclose(in);
    }
    for (auto _ : state) run_job();
    // 30 trial integrations and the output one, 10 steps an interval.
    state.counters["steps"] = benchmark::Counter(31.0 * 10 * intervals * state.iterations());
    state.counters["ns_per_step"] = benchmark::Counter(
        31.0 * 10 * intervals * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(whole_job)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void table_row(benchmark::State& state) {
    set_example_plate(4);
    plate_job.radius = 23.4567;
    plate_job.state[0] = -0.0123456;
    plate_job.state[1] = -0.00176;
    char row[result_row_buffer_size];
    for (auto _ : state) benchmark::DoNotOptimize(format_result_row(row, true));
}
BENCHMARK(table_row);

}  // namespace

BENCHMARK_MAIN();
