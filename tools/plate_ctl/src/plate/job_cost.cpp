#include "plate/job_cost.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "exports/csv_export.h"
#include "exports/xlsx_export.h"
#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "plate/parameter_layout.h"
#include "sys/ctl_error.h"
#include "sys/disk_space.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

using seconds_clock = std::chrono::steady_clock;

// The rows of a job and its table's bytes, as solve keeps them.
struct solved_rows {
    std::vector<table_row> rows;
    std::string table;
};

void keep_row(void* context, const result_row* row, bool sampled, const char* text,
              std::size_t size) {
    solved_rows& out = *static_cast<solved_rows*>(context);
    out.rows.push_back({row->radius, row->deflection, row->slope, row->curvature, row->moment,
                        row->stress, sampled ? row->pitch_error : 0.0, sampled});
    out.table.append(text, size);
}

// The plate of `cells` solved with `intervals` intervals, from a fresh record;
// `shooting_seconds`, when given, gets the time up to the table's first row.
solved_rows solve_with(const parameter_cells& cells, std::int32_t intervals,
                       double* shooting_seconds = nullptr) {
    const auto start = seconds_clock::now();
    plate_job = plate_job_record{};
    store_parameters(cells);
    plate_job.interval_count = intervals;
    const std::int32_t step_count = prepare_job();
    if (shooting_seconds != nullptr) {
        *shooting_seconds = std::chrono::duration<double>(seconds_clock::now() - start).count();
    }
    solved_rows out;
    out.rows.reserve(static_cast<std::size_t>(result_row_count(step_count)));
    out.table.assign(result_table_header, result_table_header_size);
    integrate_result_rows(step_count, keep_row, &out);
    return out;
}

// The worked example's plate, whose speed stands for every job's: a step
// costs the same whatever the values, as long as they are finite.
const char timing_plate[] =
    "name\tunit\tvalue\nload_type\t-\t0\nboundary_type\t-\t0\nelastic_modulus\tN/mm2\t206000\n"
    "poisson_ratio\t-\t0.3\nthickness\tmm\t3\nload\tN\t1000\nstart_radius\tmm\t10\n"
    "end_radius\tmm\t50\ninterval_count\t-\t4\n";
constexpr std::int32_t timing_intervals = 2000;

// The intervals of the small job whose rows stand for a job's row sizes.
constexpr std::int32_t sample_intervals = 100;

double seconds_since(seconds_clock::time_point start) {
    return std::chrono::duration<double>(seconds_clock::now() - start).count();
}

// Seconds to write the timing job's rows as a workbook, in a scratch file.
double workbook_seconds(const std::vector<table_row>& rows) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path file = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                 ("plate_ctl-timing-" + std::to_string(::getpid()) + ".xlsx");
    const auto start = seconds_clock::now();
    try {
        write_workbook(file, rows, nullptr, unit_system::n_mm);
    } catch (const ctl_error&) {
        return 0;
    }
    const double seconds = seconds_since(start);
    std::error_code error;
    std::filesystem::remove(file, error);
    return seconds;
}

// The timing job, solved once a process: its rows, its whole time and the
// part of it that its shooting takes.
struct timed_solve {
    solved_rows solved;
    double whole = 0;
    double shooting = 0;
};

const timed_solve& timed_job() {
    static const timed_solve timed = [] {
        const parameter_cells cells = parameter_cells_from_bytes(timing_plate, sizeof timing_plate - 1);
        timed_solve measured;
        const auto start = seconds_clock::now();
        measured.solved = solve_with(cells, timing_intervals, &measured.shooting);
        measured.whole = seconds_since(start);
        return measured;
    }();
    return timed;
}

const solved_rows& timing_rows() { return timed_job().solved; }

}  // namespace

double seconds_per_step() { return timed_job().whole / (10.0 * timing_intervals); }

double shooting_share(const job_estimate& job, result_format format, std::int32_t boundary_type) {
    // Types 0 to 2 shoot; any other starts at once on the table.
    if (boundary_type < 0 || boundary_type > 2) return 0;
    const timed_solve& timing = timed_job();
    const double total = estimated_seconds(job, format);
    if (!(timing.whole > 0) || !(total > 0)) return 0;
    const double shooting = static_cast<double>(job.steps) * seconds_per_step() *
                            (timing.shooting / timing.whole);
    return std::min(1.0, shooting / total);
}

double seconds_per_row(result_format format) {
    if (format == result_format::table) return 0;
    const solved_rows& timing = timing_rows();
    const double rows = static_cast<double>(timing.rows.size());
    if (format == result_format::csv) {
        static const double csv = [&] {
            const auto start = seconds_clock::now();
            const std::string text = results_csv(timing.rows, unit_system::n_mm);
            return seconds_since(start) / rows;
        }();
        return csv;
    }
    static const double xlsx = workbook_seconds(timing.rows) / rows;
    return xlsx;
}

double estimated_seconds(const job_estimate& job, result_format format) {
    return static_cast<double>(job.steps) * seconds_per_step() +
           static_cast<double>(job.table.rows) * seconds_per_row(format);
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
    const parameter_cells cells =
        parameter_cells_from_bytes(parameter_file.data(), parameter_file.size());
    plate_job_record read = {};
    store_parameters(cells, read);
    const std::int32_t intervals = read.interval_count;
    if (intervals < 1 || intervals > largest_interval_count) return std::nullopt;

    // A row's bytes: those of the sampled rows of a small job of the same
    // plate, whose values have the size of the job's; the final row and the
    // header are the small job's own.
    const solved_rows sample = solve_with(cells, std::min(intervals, sample_intervals));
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

planned_output planned(const std::filesystem::path& file, std::uint64_t bytes) {
    planned_output output;
    output.file = file;
    output.bytes = bytes;
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) {
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error) output.replaced = size;
    }
    return output;
}

void announce_long_job(const std::string& command, const job_estimate& job,
                       result_format format, bool terminal) {
    if (!terminal) return;
    const double seconds = estimated_seconds(job, format);
    if (!(seconds > long_job_seconds)) return;
    const char* form = format == result_format::table ? "as the solver's table"
                       : format == result_format::csv ? "as CSV"
                                                      : "as a workbook";
    std::fprintf(stderr,
                 "plate_ctl: %s: this job takes about %s of CPU time on this machine; its "
                 "table: %llu rows, about %s %s\n",
                 command.c_str(), duration_text(seconds).c_str(),
                 static_cast<unsigned long long>(job.table.rows),
                 size_text(table_bytes(job.table, format)).c_str(), form);
    std::fflush(stderr);
}

void refuse_outputs_that_do_not_fit(const std::vector<planned_output>& outputs, bool force,
                                    const std::string& command) {
    // The outputs on each file system, with what they need there together.
    struct demand {
        file_system_space space;
        std::uint64_t needed = 0;
        std::uint64_t given_back = 0;
        std::vector<const planned_output*> files;
    };
    std::vector<demand> demands;
    for (const planned_output& output : outputs) {
        const std::optional<file_system_space> space = space_for_file(output.file);
        if (!space) continue;
        auto found = std::find_if(demands.begin(), demands.end(),
                                  [&](const demand& d) { return d.space.id == space->id; });
        if (found == demands.end()) found = demands.insert(demands.end(), demand{*space, 0, 0, {}});
        found->needed += output.bytes;
        found->given_back += output.replaced;
        found->files.push_back(&output);
    }
    for (const demand& d : demands) {
        const std::uint64_t room = d.space.free_bytes + d.given_back;
        if (d.needed <= room) continue;
        std::string files;
        for (const planned_output* output : d.files) {
            files += (files.empty() ? "" : ", ") + output->file.string();
            if (d.files.size() > 1) files += " (about " + size_text(output->bytes) + ")";
        }
        const std::string message = "the output would not fit: " + files + " would take about " +
                                    size_text(d.needed) + (d.files.size() > 1 ? " together" : "") +
                                    ", and its file system has " + size_text(room) + " free";
        if (!force) {
            throw ctl_error(exit_usage, command + ": " + message +
                                            "; nothing was written (--force writes all the same)");
        }
        warn("written with --force although " + message);
    }
}

}  // namespace plate_ctl
