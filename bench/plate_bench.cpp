// Speed of the step, of whole jobs, of the shooting's lockstep iterations and
// of the table rows, each set against the serial way the solver used to work
// (serial_baseline.h), measured in the same run. The paired benchmarks time
// both in every iteration, in alternating order, so that a load that comes
// and goes on the machine falls on both alike; their "ratio" counter is the
// lockstep or row-formatting time over the serial one, and with
// --benchmark_repetitions its median is what to read.
//
//   plate_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//
// Jobs write their files into a fresh temporary directory that the program
// makes, enters and removes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "serial_baseline.h"
#include "solver/lockstep_trials.h"
#include "solver/rk4_lanes.h"
#include "solver/rk4_step.h"
#include "solver/shoot_boundary_values.h"

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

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

// A plate job as the parameter file gives it.
struct plate_parameters {
    int load_type, boundary_type;
    double elastic_modulus, poisson_ratio, thickness, load, start_radius, end_radius;
    int interval_count;
};

void write_input(const plate_parameters& p) {
    std::FILE* in = std::fopen("IN_FM.txt", "wb");
    std::fprintf(in,
                 "h\nload_type\t-\t%d\nboundary_type\t-\t%d\nE\t-\t%.17g\nnu\t-\t%.17g\n"
                 "h\t-\t%.17g\nP\t-\t%.17g\nr0\t-\t%.17g\nr1\t-\t%.17g\nN\t-\t%d\n",
                 p.load_type, p.boundary_type, p.elastic_modulus, p.poisson_ratio, p.thickness, p.load,
                 p.start_radius, p.end_radius, p.interval_count);
    std::fclose(in);
}

// The worked example's plate (a total force, E 206000, nu 0.3, h 3, r 10 to
// 50) with the given load and boundary type and N intervals.
plate_parameters worked_plate(int load_type, int boundary_type, int intervals) {
    return {load_type, boundary_type, 206000, 0.3, 3, 1000, 10, 50, intervals};
}

// The worked example itself (total force, clamped and guided) with N intervals.
void write_example_input(int intervals) { write_input(worked_plate(0, 0, intervals)); }

// run_job with the shooting on a given path; returns how many Newton
// iterations were integrated.
int job_on(shooting_path path) {
    if (!read_parameters()) {
        discard_result_table();
        return 0;
    }
    plate_job_record& job = plate_job;
    const std::int32_t step_count = step_count_for(job.interval_count);
    job.pi = plate_pi;
    job.step = (job.end_radius - job.start_radius) / static_cast<double>(step_count);
    job.rigidity = flexural_rigidity(job);
    const iteration_outcome outcome = shoot_boundary_values_on(path, step_count);
    write_result_table(step_count);
    return outcome.integrated;
}

// Times `serial` and `candidate` once each per iteration, alternating which
// goes first; the candidate's time is the benchmark's.
template <class Serial, class Candidate>
void paired(benchmark::State& state, Serial serial, Candidate candidate) {
    double serial_seconds = 0, candidate_seconds = 0;
    bool serial_first = true;
    for (auto _ : state) {
        double candidate_time;
        if (serial_first) {
            steady::time_point start = steady::now();
            serial();
            serial_seconds += seconds_since(start);
            start = steady::now();
            candidate();
            candidate_time = seconds_since(start);
        } else {
            steady::time_point start = steady::now();
            candidate();
            candidate_time = seconds_since(start);
            start = steady::now();
            serial();
            serial_seconds += seconds_since(start);
        }
        candidate_seconds += candidate_time;
        state.SetIterationTime(candidate_time);
        serial_first = !serial_first;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["serial_ms"] = 1e3 * serial_seconds / n;
    state.counters["ratio"] = candidate_seconds / serial_seconds;
}

// A whole job (parameters in, table out) against the serial job, which
// integrates all ten iterations; on the serial path only the table's
// integration and rows and the iterations skipped after a repeated value are
// new. `iterations` is the number of Newton iterations integrated.
void job_against_serial(benchmark::State& state, shooting_path path, int load_type, int boundary_type) {
    write_input(worked_plate(load_type, boundary_type, static_cast<int>(state.range(0))));
    int integrated = 0;
    paired(state, baseline_run_job, [path, &integrated] { integrated = job_on(path); });
    state.counters["iterations"] = integrated;
}

// About 50 random plausible jobs (steel to aluminium, 1 to 10 thick, a total
// force or a pressure, inner radius 1 to 20, 10 to 100 wide, N from 10 to
// 10000, log-uniform), a third of each boundary type; the same table every
// run.
std::vector<plate_parameters> random_plausible_jobs() {
    std::mt19937_64 random(20261224);
    const auto uniform = [&random](double low, double high) {
        return low + (high - low) * (static_cast<double>(random() >> 11) * 0x1p-53);
    };
    std::vector<plate_parameters> jobs;
    for (int i = 0; i < 51; ++i) {
        plate_parameters p;
        p.boundary_type = i % 3;
        p.load_type = static_cast<int>(random() >> 63);
        p.elastic_modulus = uniform(70000, 210000);
        p.poisson_ratio = uniform(0.25, 0.35);
        p.thickness = uniform(1, 10);
        p.load = p.load_type == 1 ? uniform(0.01, 1) : uniform(100, 10000);
        p.start_radius = uniform(1, 20);
        p.end_radius = p.start_radius + uniform(10, 100);
        p.interval_count = static_cast<int>(std::pow(10.0, uniform(1, 4)));
        jobs.push_back(p);
    }
    return jobs;
}

// The random jobs of one boundary type, all of them in every timed pass,
// against the serial jobs. `skipped` is the share of the Newton iterations
// that were not integrated, over those jobs.
void random_jobs_against_serial(benchmark::State& state, shooting_path path, int boundary_type) {
    std::vector<plate_parameters> jobs;
    for (const plate_parameters& p : random_plausible_jobs()) {
        if (p.boundary_type == boundary_type) jobs.push_back(p);
    }
    int integrated = 0;
    paired(
        state,
        [&jobs] {
            for (const plate_parameters& p : jobs) {
                write_input(p);
                baseline_run_job();
            }
        },
        [&jobs, &integrated, path] {
            integrated = 0;
            for (const plate_parameters& p : jobs) {
                write_input(p);
                integrated += job_on(path);
            }
        });
    state.counters["jobs"] = static_cast<double>(jobs.size());
    state.counters["skipped"] = 1.0 - integrated / (10.0 * static_cast<double>(jobs.size()));
}

// One lockstep iteration (three trials of N = 30000, 300000 steps each side
// by side) against one serial trial through the old rk4_step: the ratio is
// the iteration's cost in serial passes.
void iteration_against_serial_pass(benchmark::State& state, shooting_path path) {
    const std::int32_t steps = 300000;
    set_example_plate(steps / 10);
    trial_starts starts{{false, plate_job.load, plate_job.rigidity, plate_job.pi, plate_job.step},
                        plate_job.start_radius,
                        steps,
                        {0.0, 0.0, 0.0},
                        {-0.000369, -0.000368, -0.000367}};
    const lockstep_trials run = lockstep_routine(path);
    trial_ends ends;
    paired(
        state, [&] { baseline_trial(0.0, -0.000368, steps); },
        [&] {
            run(starts, ends);
            benchmark::DoNotOptimize(ends);
        });
}
// The table's own integration, one lane in registers, against the old
// rk4_step on the record: what keeping the step in registers gains alone.
void register_pass_against_serial_pass(benchmark::State& state) {
    const std::int32_t steps = 300000;
    set_example_plate(steps / 10);
    const step_constants constants{false, plate_job.load, plate_job.rigidity, plate_job.pi,
                                   plate_job.step};
    paired(
        state, [&] { baseline_trial(0.0, -0.000368, steps); },
        [&] {
            rk4_lanes<double, true> plate(constants, 10.0, 0.0, 0.0, -0.000368);
            for (std::int32_t i = 0; i < steps; ++i) plate.step();
            benchmark::DoNotOptimize(plate.curvature);
        });
}
BENCHMARK(register_pass_against_serial_pass)->UseManualTime()->Unit(benchmark::kMillisecond);

// The rows of a real table (the worked example's plate at N = 1000), each
// formatted by format_result_row against snprintf("%f").
void row_against_snprintf(benchmark::State& state) {
    std::vector<plate_job_record> records;
    set_example_plate(1000);
    for (int i = 0; i < 10000; ++i) {
        if (i % 10 == 0) records.push_back(plate_job);
        rk4_step();
    }
    char text[result_row_buffer_size];
    const auto format_all = [&](std::size_t (*format)(char*, bool)) {
        for (const plate_job_record& record : records) {
            plate_job = record;
            benchmark::DoNotOptimize(format(text, true));
        }
    };
    paired(
        state, [&] { format_all(baseline_format_result_row); },
        [&] { format_all(format_result_row); });
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(records.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(row_against_snprintf)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The step on the global record, one call at a time (rk4_step as the
// library keeps it for a single step).
void rk4_step_on_the_record(benchmark::State& state) {
    set_example_plate(1000000000 / 10);
    for (auto _ : state) {
        rk4_step();
        benchmark::DoNotOptimize(plate_job.state);
    }
}
BENCHMARK(rk4_step_on_the_record);

// Whole jobs through run_job, on the path chosen at start-up.
void whole_job(benchmark::State& state) {
    const int intervals = static_cast<int>(state.range(0));
    write_example_input(intervals);
    // Three trials for every iteration integrated, and the table's integration.
    const int integrated = job_on(chosen_shooting_path());
    for (auto _ : state) run_job();
    state.SetLabel(shooting_path_name(chosen_shooting_path()));
    state.counters["ns_per_step"] = benchmark::Counter(
        (3.0 * integrated + 1.0) * 10 * intervals * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(whole_job)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The paired benchmarks of every path that this build and processor can run.
void register_path_benchmarks() {
    for (const shooting_path path : {shooting_path::avx2, shooting_path::sse2, shooting_path::neon,
                                     shooting_path::interleaved, shooting_path::serial}) {
        if (!shooting_path_available(path)) continue;
        const std::string name = shooting_path_name(path);
        benchmark::RegisterBenchmark(("job_against_serial/" + name).c_str(), job_against_serial, path, 0, 0)
            ->Arg(3000)
            ->Arg(30000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        // The worked plate simply supported, and under a uniform load with a
        // moment-free edge.
        benchmark::RegisterBenchmark(("job_against_serial/" + name + "/supported").c_str(),
                                     job_against_serial, path, 0, 1)
            ->Arg(30000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("job_against_serial/" + name + "/pressure_moment_free").c_str(),
                                     job_against_serial, path, 1, 2)
            ->Arg(30000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        for (int type = 0; type < 3; ++type) {
            benchmark::RegisterBenchmark(
                ("random_jobs_against_serial/" + name + "/type_" + std::to_string(type)).c_str(),
                random_jobs_against_serial, path, type)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        if (path == shooting_path::serial) continue;
        benchmark::RegisterBenchmark(("iteration_against_serial_pass/" + name).c_str(),
                                     iteration_against_serial_pass, path)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_path_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(error) /
                                      ("plate_bench." + std::to_string(steady::now().time_since_epoch().count()));
    if (error || !std::filesystem::create_directory(dir, error)) {
        std::fprintf(stderr, "plate_bench: cannot make a scratch directory: %s\n", error.message().c_str());
        return 1;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir, error);
    return 0;
}
