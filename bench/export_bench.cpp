// Speed of plate_ctl's in-process work: a whole `solve` of the worked
// example, and the exports of a 10,000-row job as CSV and as a workbook.
// The workbook is written into the temporary directory and removed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/results_csv.h"
#include "engine/parameter_check.h"
#include "engine/result_table.h"
#include "exports/table_text.h"
#include "engine/solve_job.h"
#include "engine_names.h"
#include "exports/xlsx_export.h"

namespace {

std::string parameter_file(int intervals) {
    return "name\tunit\tvalue\nload_type\t-\t0\nboundary_type\t-\t0\n"
           "elastic_modulus\tN/mm2\t206000\npoisson_ratio\t-\t0.3\nthickness\tmm\t3\n"
           "load\tN\t1000\nstart_radius\tmm\t10\nend_radius\tmm\t50\ninterval_count\t-\t" +
           std::to_string(intervals) + "\n";
}

// What `plate_ctl solve --input IN_FM.txt` does once it has the file's bytes:
// the parameter check, the job, the table as printed text.
void solve_worked_example(benchmark::State& state) {
    const std::string file = parameter_file(4);
    for (auto _ : state) {
        const plate_ctl::parameter_report report = plate_ctl::check_parameter_file(file);
        const plate_ctl::solved_job job = plate_ctl::solve_job(file);
        const std::string text = plate_ctl::table_as_text(job.table);
        benchmark::DoNotOptimize(report);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(solve_worked_example)->Unit(benchmark::kMicrosecond);

// The same at full precision: the job and its CSV.
void solve_worked_example_as_csv(benchmark::State& state) {
    const std::string file = parameter_file(4);
    for (auto _ : state) {
        const plate_ctl::solved_job job = plate_ctl::solve_job(file);
        benchmark::DoNotOptimize(plate_ctl::results_csv(job.rows, plate_ctl::unit_system::n_mm));
    }
}
BENCHMARK(solve_worked_example_as_csv)->Unit(benchmark::kMicrosecond);

const plate_ctl::solved_job& ten_thousand_rows() {
    static const plate_ctl::solved_job job = plate_ctl::solve_job(parameter_file(9999));
    return job;
}

void csv_of_ten_thousand_rows(benchmark::State& state) {
    const plate_ctl::solved_job& job = ten_thousand_rows();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plate_ctl::results_csv(job.rows, plate_ctl::unit_system::n_mm));
    }
    state.counters["rows"] = static_cast<double>(job.rows.size());
}
BENCHMARK(csv_of_ten_thousand_rows)->Unit(benchmark::kMillisecond);

// The workbook of a 10,000-row job: both sheets and the three charts, written
// and closed.
void xlsx_of_ten_thousand_rows(benchmark::State& state) {
    const plate_ctl::solved_job& job = ten_thousand_rows();
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("plate_bench_" + std::to_string(::getpid()) + ".xlsx");
    for (auto _ : state) {
        plate_ctl::write_workbook(file, job.rows, &job.parameters, plate_ctl::unit_system::n_mm);
    }
    state.counters["rows"] = static_cast<double>(job.rows.size());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(xlsx_of_ten_thousand_rows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
