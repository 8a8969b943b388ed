// What the Python module asks of the engine for one job: the parameter file
// from its sources, the job solved and checked as `plate_ctl solve` checks it,
// its error estimate, and the design search. Plain C++ values in and out; the
// bindings (plate_solver_module.cpp) turn them into Python's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/design_search.h"
#include "engine/error_estimate.h"
#include "engine/parameter_layout.h"
#include "engine/solve_job.h"
#include "engine/study_summary.h"
#include "engine/units.h"

namespace plate_python {

// The units that a check's warnings compare the values with; a usage error
// (status 2) naming the choices for any other word.
plate::unit_system units_named(const std::string& name);

// The parameter file laid out from NAME=VALUE assignments, as plate_ctl's
// --set lays it out.
std::string file_of_assignments(const std::vector<std::string>& assignments);

// The value cells of a parameter file with some of them replaced by
// NAME=VALUE assignments, each value checked as --set checks it: a usage
// error lists every unknown name and every malformed value.
plate::parameter_values values_with(const std::string& parameter_file,
                                    const std::vector<std::string>& assignments);

// The same, laid out as a parameter file; the file itself when there is no
// assignment, byte for byte.
std::string file_with(const std::string& parameter_file,
                      const std::vector<std::string>& assignments);

// A job solved in this process, its rows, its table and what its checks said.
struct solved_result {
    plate::job_parameters parameters;
    std::vector<plate::table_row> rows;
    std::string table;                   // the bytes of OUT_M.xls
    plate::case_summary summary;         // as a study's case summary holds it
    std::vector<std::string> warnings;   // before and after the job, in order
    std::string failure;                 // a table that cannot be trusted; empty when it can
};

// The job of `parameter_file`, checked before it runs as plate_ctl solve
// checks it (a refusal is a usage error, unless `force`), then solved with
// its rows, table and summary over the whole plate, and its table checked.
solved_result solve_checked(const std::string& parameter_file, bool force,
                            plate::unit_system units);

// The design search of plate_ctl design, its range's ends checked first (a
// refusal unless `force`; warnings into `warnings`).
struct design_answer {
    plate::design_request request;
    plate::design_outcome outcome;
    std::vector<std::string> warnings;
    std::string report;   // what plate_ctl design prints on standard output
    std::string summary;  // what it says on standard error of how it was found
};
design_answer search_design(const plate::parameter_values& fixed, const std::string& find,
                            double low, double high, const std::vector<std::string>& limits,
                            bool maximize, double precision, double tolerance, bool force);

// The limit's margin: the bound less the quantity and its estimated error.
double limit_margin(const plate::design_limit& limit, const plate::design_point& point);

}  // namespace plate_python
