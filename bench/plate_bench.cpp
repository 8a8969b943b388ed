// Speed of the innermost step, of whole jobs and of the table writer.
// Run from a scratch directory, since jobs write their files into the working
// directory:  cd "$(mktemp -d)" && /path/to/build/bench/plate_bench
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

// The same equation stepped with plain local variables, no record: the
// reference that the step on the global record is measured against.
void plain_rk4_baseline(benchmark::State& state) {
    const double load = 1000, rigidity = 509340.65934065933, pi = plate_pi;
    const double h = 40.0 / 1e9;
    double r = 10, y0 = 0, y1 = 0, y2 = -0.000368;
    auto f2 = [&](double rr, double s1, double s2) {
        return (load / (((pi * 2.0) * rr) * rigidity) - (s2 / rr)) + (s1 / (rr * rr));
    };
    for (auto _ : state) {
        const double a0 = h * y1, a1 = h * y2, a2 = h * f2(r, y1, y2);
        const double m = (h * 0.5) + r;
        const double b0 = h * ((a1 * 0.5) + y1), b1 = h * ((a2 * 0.5) + y2);
        const double b2 = h * f2(m, (a1 * 0.5) + y1, (a2 * 0.5) + y2);
        const double c0 = h * ((b1 * 0.5) + y1), c1 = h * ((b2 * 0.5) + y2);
        const double c2 = h * f2(m, (b1 * 0.5) + y1, (b2 * 0.5) + y2);
        const double e = h + r;
        const double d0 = h * (y1 + c1), d1 = h * (y2 + c2), d2 = h * f2(e, y1 + c1, y2 + c2);
        r = e;
        y0 = ((((a0 + (b0 + b0)) + (c0 + c0)) + d0) / 6.0) + y0;
        y1 = ((((a1 + (b1 + b1)) + (c1 + c1)) + d1) / 6.0) + y1;
        y2 = ((((a2 + (b2 + b2)) + (c2 + c2)) + d2) / 6.0) + y2;
        benchmark::DoNotOptimize(y0);
        benchmark::DoNotOptimize(y1);
        benchmark::DoNotOptimize(y2);
    }
}
BENCHMARK(plain_rk4_baseline);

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

// The whole writer, file included, per row: each row also costs ten steps.
void table_writer_per_row(benchmark::State& state) {
    const std::int32_t rows = 10000;
    for (auto _ : state) {
        set_example_plate(rows);
        write_result_table(10 * rows);
    }
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(rows) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(table_writer_per_row)->Unit(benchmark::kMillisecond);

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
