#include "exports/job_timing.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/results_csv.h"
#include "engine_names.h"
#include "exports/xlsx_export.h"
#include "input/read_parameters.h"
#include "sys/ctl_error.h"
#include "sys/deadline.h"
#include "sys/disk_space.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

// The worked example's plate, whose speed stands for every job's: a step
// costs the same whatever the values, as long as they are finite.
const char timing_plate[] =
    "name\tunit\tvalue\nload_type\t-\t0\nboundary_type\t-\t0\nelastic_modulus\tN/mm2\t206000\n"
    "poisson_ratio\t-\t0.3\nthickness\tmm\t3\nload\tN\t1000\nstart_radius\tmm\t10\n"
    "end_radius\tmm\t50\ninterval_count\t-\t4\n";
constexpr std::int32_t timing_intervals = 2000;

// Seconds to write the timing job's rows as a workbook, in a scratch file.
double workbook_seconds(const std::vector<table_row>& rows) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path file = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                 ("plate_ctl-timing-" + std::to_string(::getpid()) + ".xlsx");
    const auto start = clock_type::now();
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
        const auto start = clock_type::now();
        measured.solved = solve_cells(cells, timing_intervals,
                                      [&] { measured.shooting = seconds_since(start); });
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
    if (!(timing.whole > 0)) return 0;
    return plate::shooting_share(job, boundary_type, total, seconds_per_step(),
                                 timing.shooting / timing.whole);
}

double seconds_per_row(result_format format) {
    if (format == result_format::table) return 0;
    const solved_rows& timing = timing_rows();
    const double rows = static_cast<double>(timing.rows.size());
    if (format == result_format::csv) {
        static const double csv = [&] {
            const auto start = clock_type::now();
            const std::string text = results_csv(timing.rows, unit_system::n_mm);
            return seconds_since(start) / rows;
        }();
        return csv;
    }
    static const double xlsx = workbook_seconds(timing.rows) / rows;
    return xlsx;
}

double estimated_seconds(const job_estimate& job, result_format format) {
    return plate::estimated_seconds(job, seconds_per_step(), seconds_per_row(format));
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
            throw plate_error(exit_usage, command + ": " + message +
                                            "; nothing was written (--force writes all the same)");
        }
        warn("written with --force although " + message);
    }
}

}  // namespace plate_ctl
