// Parameter studies on worker processes: 10,000 cases of the worked-example
// plate at N = 40, computed in this one process as one worker computes them
// (the CPU time that the cases cost) and on 1, 2, 4 and all CPUs, and the whole command (checks and
// summary file included) on all CPUs. For each worker count the benchmark
// reports cases per second and `vs_ideal`, the wall time over the serial CPU
// time divided by the workers used (1.0 would be perfect scaling). The memory
// benchmark runs studies of growing size and reports the largest resident set
// that any worker reached, which stays flat in the number of cases.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ctime>
#include <string>
#include <vector>

#include "engine/parameter_layout.h"
#include "study/study_run.h"
#include "engine/parameter_study.h"
#include "engine_names.h"
#include "study/sweep_workers.h"
#include "sys/host_facts.h"

namespace {

using namespace plate_ctl;

// The worked example with N intervals, thickness and load varied over
// `thicknesses` x 100 values.
study example_study(int thicknesses, int intervals) {
    parameter_values fixed = {"0", "0", "206000", "0.3", "3", "1000", "10", "50",
                              std::to_string(intervals)};
    return make_study(fixed, {"thickness=1:6:" + std::to_string(thicknesses), "load=100:10000:100"});
}

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU time of every child waited for so far, user and system.
double children_cpu_seconds() {
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(children.ru_utime) + seconds(children.ru_stime);
}

// The CPU time of the 10,000 cases computed here on one core, as a worker
// computes them: in batches of 256, several cases in flight at once.
double serial_cpu_seconds = 0;

void cases_in_one_process(benchmark::State& state) {
    const study s = example_study(100, 40);
    for (auto _ : state) {
        const double start = process_cpu_seconds();
        for (std::size_t first = 0; first < s.case_count; first += 256) {
            compute_cases(s, first, std::min<std::size_t>(first + 256, s.case_count), std::nullopt,
                          unit_system::n_mm, {},
                          [](std::size_t, const case_summary* summary, const char*) {
                              benchmark::DoNotOptimize(summary);
                          });
        }
        serial_cpu_seconds = process_cpu_seconds() - start;
    }
    state.counters["cases_per_s"] = benchmark::Counter(
        static_cast<double>(s.case_count * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(cases_in_one_process)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void cases_on_workers(benchmark::State& state) {
    const study s = example_study(100, 40);
    const unsigned workers =
        state.range(0) == 0 ? available_cpus() : static_cast<unsigned>(state.range(0));
    study_run_request request;
    request.parameter_study = &s;
    request.workers = workers;
    double wall = 0;
    const double children_before = children_cpu_seconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const study_run_outcome outcome = run_study(request);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome.finished != s.case_count) state.SkipWithError("a case did not finish");
    }
    const double per_run = wall / static_cast<double>(state.iterations());
    const double worker_cpu =
        (children_cpu_seconds() - children_before) / static_cast<double>(state.iterations());
    state.counters["workers"] = workers;
    // The workers' CPU time over that of the same cases in one process: what
    // the split costs in work, whatever else the machine runs meanwhile.
    if (serial_cpu_seconds > 0) state.counters["cpu_vs_serial"] = worker_cpu / serial_cpu_seconds;
    state.counters["cases_per_s"] = benchmark::Counter(
        static_cast<double>(s.case_count * state.iterations()), benchmark::Counter::kIsRate);
    if (serial_cpu_seconds > 0) {
        state.counters["vs_ideal"] = per_run / (serial_cpu_seconds / workers);
    }
}
BENCHMARK(cases_on_workers)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)  // all the CPUs this process may use
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The whole command on all CPUs: every case checked, computed and summed up
// in a CSV file, as `plate_ctl sweep --output` does it.
void whole_sweep_command(benchmark::State& state) {
    sweep_request request;
    request.fixed = {"0", "0", "206000", "0.3", "3", "1000", "10", "50", "40"};
    request.varies = {"thickness=1:6:100", "load=100:10000:100"};
    char dir[] = "/tmp/sweep_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    request.output = std::filesystem::path(dir) / "summary.csv";
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (sweep(request) != 0) state.SkipWithError("the study failed");
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::filesystem::remove_all(dir);
    const unsigned workers = available_cpus();
    state.counters["workers"] = workers;
    state.counters["cases_per_s"] = benchmark::Counter(10000.0 * state.iterations(),
                                                       benchmark::Counter::kIsRate);
    if (serial_cpu_seconds > 0) {
        state.counters["vs_ideal"] =
            wall / static_cast<double>(state.iterations()) / (serial_cpu_seconds / workers);
    }
}
BENCHMARK(whole_sweep_command)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The largest resident set of any worker so far (getrusage keeps the peak of
// every child waited for): studies run smallest first, so growth would show.
void worker_memory(benchmark::State& state) {
    const study s = example_study(static_cast<int>(state.range(0)), 40);
    study_run_request request;
    request.parameter_study = &s;
    request.workers = std::min(4u, available_cpus());
    for (auto _ : state) {
        const study_run_outcome outcome = run_study(request);
        if (outcome.finished != s.case_count) state.SkipWithError("a case did not finish");
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["cases"] = static_cast<double>(s.case_count);
    state.counters["worker_peak_kib"] = static_cast<double>(children.ru_maxrss);
}
// 1,000, 10,000 and 50,000 cases.
BENCHMARK(worker_memory)
    ->ArgName("thicknesses")
    ->Arg(10)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
