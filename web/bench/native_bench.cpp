// The native side of the page's benchmark (run_bench.sh): the worked example
// at N intervals solved in-process as the page solves it
// (solve_and_summarize: the job, its rows and table, its maxima over the
// plate), and as plate_ctl solve solves it (solve_job), on the shooting path
// this processor runs. Prints one line a measure: its name and the median of
// the repetitions in milliseconds.
//
//   web_bench_native [N [REPETITIONS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "engine/study_summary.h"
#include "input/read_parameters.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/lockstep_trials.h"
#include "solver/shoot_boundary_values.h"

namespace {

double median_ms(int repetitions, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(
                            std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The job as a solver process runs it, its shooting on `path`, its rows
// handed over as the table holds them; returns the bytes of the rows.
std::size_t job_on(const plate::prepared_job& job, shooting_path path) {
    plate_job = plate_job_record{};
    store_parameters(job.cells);
    plate_job_record& record = plate_job;
    const std::int32_t step_count = step_count_for(record.interval_count);
    record.pi = plate_pi;
    record.step = (record.end_radius - record.start_radius) / static_cast<double>(step_count);
    record.rigidity = flexural_rigidity(record);
    shoot_boundary_values_on(path, step_count);
    std::size_t bytes = 0;
    integrate_result_rows(
        step_count,
        [](void* total, const result_row*, bool, const char*, std::size_t size) {
            *static_cast<std::size_t*>(total) += size;
        },
        &bytes);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string intervals = argc > 1 ? argv[1] : "30000";
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 9;
    const std::string file = plate::lay_out_parameter_file(
        {"0", "0", "206000", "0.3", "3", "1000", "10", "50", intervals});
    const plate::prepared_job job = plate::prepare_job_file(file);
    std::size_t bytes = 0;
    const double summarized = median_ms(repetitions, [&] {
        bytes += plate::solve_and_summarize(job).job.table.size();
    });
    const double solved = median_ms(repetitions, [&] { bytes += plate::solve_job(job).table.size(); });
    const shooting_path chosen = chosen_shooting_path();
    const double chosen_job = median_ms(repetitions, [&] { bytes += job_on(job, chosen); });
    const double portable_job =
        median_ms(repetitions, [&] { bytes += job_on(job, shooting_path::interleaved); });
    std::printf("path\t%s\n", shooting_path_name(chosen));
    std::printf("solve_and_summarize\t%.2f\n", summarized);
    std::printf("solve_job\t%.2f\n", solved);
    std::printf("job_chosen_path\t%.2f\n", chosen_job);
    std::printf("job_portable_path\t%.2f\n", portable_job);
    return bytes == 0 ? 1 : 0;
}
