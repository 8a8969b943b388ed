#include "engine/job_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/plate_quantities.h"
#include "engine/results_csv.h"
#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "engine/parameter_layout.h"

namespace plate {

namespace {

// Where the rows of a job are kept, and the plate their stresses are of.
struct row_keeping {
    solved_rows* out;
    plate_section plate;
};

void keep_row(void* context, const result_row* row, bool sampled, const char* text,
              std::size_t size) {
    const row_keeping& keeping = *static_cast<const row_keeping*>(context);
    keeping.out->rows.push_back(row_with_stresses(*row, sampled, keeping.plate));
    keeping.out->table.append(text, size);
}

// The intervals of the small job whose rows stand for a job's row sizes.
constexpr std::int32_t sample_intervals = 100;

}  // namespace

solved_rows solve_cells(const parameter_cells& cells, std::int32_t intervals,
                        const std::function<void()>& shot) {
    plate_job = plate_job_record{};
    store_parameters(cells);
    plate_job.interval_count = intervals;
    const std::int32_t step_count = prepare_job();
    if (shot) shot();
    solved_rows out;
    out.rows.reserve(static_cast<std::size_t>(result_row_count(step_count)));
    out.table.assign(result_table_header, result_table_header_size);
    row_keeping keeping{&out, {plate_job.poisson_ratio, plate_job.rigidity, plate_job.thickness}};
    integrate_result_rows(step_count, keep_row, &keeping);
    return out;
}

double estimated_seconds(const job_estimate& job, double step_seconds, double row_seconds) {
    return static_cast<double>(job.steps) * step_seconds +
           static_cast<double>(job.table.rows) * row_seconds;
}

double shooting_share(const job_estimate& job, std::int32_t boundary_type, double total_seconds,
                      double step_seconds, double shooting_fraction) {
    // Types 0 to 2 shoot; any other starts at once on the table.
    if (boundary_type < 0 || boundary_type > 2) return 0;
    if (!(total_seconds > 0)) return 0;
    const double shooting = static_cast<double>(job.steps) * step_seconds * shooting_fraction;
    return std::min(1.0, shooting / total_seconds);
}

std::uint64_t table_bytes(const table_estimate& table, result_format format) {
    switch (format) {
        case result_format::table:
            return table.solver_bytes;
        case result_format::csv:
            return table.csv_bytes;
        case result_format::xlsx:
            return table.xlsx_bytes;
    }
    return table.solver_bytes;
}

std::optional<job_estimate> estimate_job(const std::string& parameter_file, unit_system units) {
    return estimate_job(prepare_job_file(parameter_file), units);
}

std::optional<job_estimate> estimate_job(const prepared_job& prepared, unit_system units) {
    const parameter_cells& cells = prepared.cells;
    const std::int32_t intervals = prepared.parameters.interval_count;
    if (intervals < 1 || intervals > largest_interval_count) return std::nullopt;

    // A row's bytes: those of the sampled rows of a small job of the same
    // plate, whose values have the size of the job's; the final row and the
    // header are the small job's own.
    const solved_rows sample = solve_cells(cells, std::min(intervals, sample_intervals));
    const std::uint64_t sample_rows = sample.rows.size() - 1;
    const std::string csv = results_csv(sample.rows, units);
    const std::uint64_t csv_header_bytes = csv_header(units).size();
    const std::uint64_t csv_final = csv.size() - csv.rfind('\n', csv.size() - 2) - 1;
    const std::uint64_t table_final =
        sample.table.size() - sample.table.rfind('\n', sample.table.size() - 2) - 1;

    job_estimate job;
    job.steps = 10 * static_cast<std::uint64_t>(intervals);
    job.table.rows = static_cast<std::uint64_t>(result_row_count(step_count_for(intervals)));
    const std::uint64_t sampled = static_cast<std::uint64_t>(intervals);
    // A job no larger than the sample is the sample. A larger one gets a
    // percent more, rounded up: a disk's room is judged on it, and a finer
    // job's rows may carry a digit more here and there.
    const auto scaled = [&](std::uint64_t body) {
        if (sampled == sample_rows) return body;
        const double rows = static_cast<double>(sampled) / static_cast<double>(sample_rows);
        return static_cast<std::uint64_t>(std::ceil(static_cast<double>(body) * rows * 1.01));
    };
    job.table.solver_bytes =
        result_table_header_size +
        scaled(sample.table.size() - result_table_header_size - table_final) + table_final;
    job.table.csv_bytes = csv_header_bytes + scaled(csv.size() - csv_header_bytes - csv_final) +
                          csv_final;
    // A workbook's sheet is zipped XML: about the CSV's bytes, a few percent
    // fewer, and a parameters sheet and charts of a few kilobytes.
    job.table.xlsx_bytes = job.table.csv_bytes + 16 * 1024;
    return job;
}

std::string size_text(std::uint64_t bytes) {
    const char* const names[] = {"B", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, names[unit]);
    }
    return text;
}

std::string duration_text(double seconds) {
    char text[48];
    if (seconds < 0.01) {
        std::snprintf(text, sizeof text, "%.1g s", seconds);
    } else if (seconds < 10) {
        std::snprintf(text, sizeof text, "%.2g s", seconds);
    } else if (seconds < 100) {
        std::snprintf(text, sizeof text, "%.0f s", seconds);
    } else {
        const long long whole = static_cast<long long>(seconds + 0.5);
        if (whole < 3600) {
            std::snprintf(text, sizeof text, "%lld min %lld s", whole / 60, whole % 60);
        } else {
            std::snprintf(text, sizeof text, "%lld h %lld min", whole / 3600, whole % 3600 / 60);
        }
    }
    return text;
}

}  // namespace plate
