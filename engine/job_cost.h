// What a job will cost before it runs: the size of its table, as the solver
// writes it and as CSV or a workbook, and the CPU time it takes at a given
// speed (the speed of this machine is measured by the caller).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/result_format.h"
#include "engine/result_table.h"
#include "engine/solve_job.h"
#include "input/read_parameters.h"
#include "engine/units.h"

namespace plate {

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
std::optional<job_estimate> estimate_job(const prepared_job& job, unit_system units);
std::optional<job_estimate> estimate_job(const std::string& parameter_file, unit_system units);

// A job's rows and its table's bytes, as solve keeps them.
struct solved_rows {
    std::vector<table_row> rows;
    std::string table;
};

// The plate of `cells` solved with `intervals` intervals, from a fresh job
// record, keeping its rows and table; `shot`, when given, is called once the
// shooting is done, before the first row. Uses the process's job record.
solved_rows solve_cells(const parameter_cells& cells, std::int32_t intervals,
                        const std::function<void()>& shot = {});

// The CPU time of a job at the speeds given: `step_seconds` a Runge-Kutta
// step of its shooting and table, `row_seconds` a row of its results beyond
// the solver's table.
double estimated_seconds(const job_estimate& job, double step_seconds, double row_seconds);

// The share of a job's `total_seconds` that the shooting for its boundary
// values takes before the first row of its table, when `shooting_fraction` of
// a whole job's step time goes to the shooting. 0 for a boundary type that
// does not shoot.
double shooting_share(const job_estimate& job, std::int32_t boundary_type, double total_seconds,
                      double step_seconds, double shooting_fraction);

// The bytes of the table in `format`.
std::uint64_t table_bytes(const table_estimate& table, result_format format);

// "41 B", "3.2 kB", "650 MB", "1.3 GB".
std::string size_text(std::uint64_t bytes);

// "0.004 s", "2.5 s", "44 s", "3 min 20 s".
std::string duration_text(double seconds);

// Jobs estimated above this are announced on a terminal before they start.
constexpr double long_job_seconds = 2;

}  // namespace plate
