// What a job will cost before it runs: the size of its table, as the solver
// writes it and as CSV or a workbook, and the CPU time it takes on this
// machine; and the refusal of outputs that would not fit their disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "exports/deliver_results.h"
#include "plate/units.h"

namespace plate_ctl {

// The rows of a job's table and the bytes each form of it takes.
struct table_estimate {
    std::uint64_t rows = 0;          // below the header: one an interval, and the final one
    std::uint64_t solver_bytes = 0;  // "OUT_M.xls", its header included
    std::uint64_t csv_bytes = 0;     // full-precision CSV
    std::uint64_t xlsx_bytes = 0;    // a workbook of the rows
};

struct job_estimate {
    std::uint64_t steps = 0;  // Runge-Kutta steps from r0 to r1: ten an interval
    table_estimate table;
};

// The estimate of the job that the bytes of a parameter file describe; nothing
// when its interval count is no count of intervals (the parameter check says
// why). The bytes a row takes come from the same plate solved with a few
// intervals, whose values have the size of the job's. Uses the process's job
// record: not for several threads at once.
std::optional<job_estimate> estimate_job(const std::string& parameter_file, unit_system units);

// How long a Runge-Kutta step of a whole job (its shooting and its table)
// takes on this machine: measured once a process by a small job, the first
// time it is asked for.
double seconds_per_step();

// The share of a job's time (its results in `format`) that the shooting for
// its boundary values takes, before the first row of its table: from the
// small job of seconds_per_step. 0 for a boundary type that does not shoot.
double shooting_share(const job_estimate& job, result_format format, std::int32_t boundary_type);

// How long writing a row of the results in `format` takes beyond the
// solver's table: measured once a process on the small job's rows (0 for
// the table itself).
double seconds_per_row(result_format format);

// The CPU time of a job whose results come in `format`: its steps and rows
// at the speeds measured.
double estimated_seconds(const job_estimate& job, result_format format);

// The bytes of the table in `format`.
std::uint64_t table_bytes(const table_estimate& table, result_format format);

// "41 B", "3.2 kB", "650 MB", "1.3 GB".
std::string size_text(std::uint64_t bytes);

// "0.004 s", "2.5 s", "44 s", "3 min 20 s".
std::string duration_text(double seconds);

// Jobs estimated above this are announced on a terminal before they start.
constexpr double long_job_seconds = 2;

// A file that a command is about to write, and the bytes it will take.
// `replaced` is what an existing file of that name gives back when it is
// removed before the new one is written.
struct planned_output {
    std::filesystem::path file;
    std::uint64_t bytes = 0;
    std::uint64_t replaced = 0;
};

// `file` about to be written with `bytes`, given back what it holds now.
planned_output planned(const std::filesystem::path& file, std::uint64_t bytes);

// On a terminal only (`terminal`: standard error is one), before a job
// estimated above long_job_seconds: says what it will take. For a job,
// "solve: this job takes about 44 s of CPU time on this machine; its table:
// 10000001 rows, about 650 MB as CSV".
void announce_long_job(const std::string& command, const job_estimate& job,
                       result_format format, bool terminal);

// Refuses (status 2, before anything is written) outputs that would not fit
// the free space of their file systems; outputs on one file system count
// together. With `force`, a warning instead. `command` starts the message.
void refuse_outputs_that_do_not_fit(const std::vector<planned_output>& outputs, bool force,
                                    const std::string& command);

}  // namespace plate_ctl
