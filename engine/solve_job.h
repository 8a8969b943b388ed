// One job computed in this process by the solver's own code, with no solver
// process, no flag file and none of the solver's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plate_case.h"
#include "engine/plate_quantities.h"
#include "engine/result_table.h"
#include "input/read_parameters.h"

namespace plate {

// A figure that a workbook's parameters sheet lists after the parameters,
// such as an error estimate of --accuracy.
struct result_figure {
    std::string name;
    double value = 0;
    std::string unit;
    std::string meaning;
};

// The parameters as the solver reads them from a parameter file, and the
// flexural rigidity D it derives from them.
struct job_parameters {
    std::int32_t load_type = 0;
    std::int32_t boundary_type = 0;
    double elastic_modulus = 0;
    double poisson_ratio = 0;
    double thickness = 0;
    double load = 0;
    double start_radius = 0;
    double end_radius = 0;
    std::int32_t interval_count = 0;
    double rigidity = 0;
    // A plate described by its edges and loads (plate_case.h): the job's
    // load_type, boundary_type and load are then not used, and the job is
    // solved here, never by the resident solver.
    std::optional<plate_case> case_job;
    std::vector<result_figure> figures;  // what the sheet adds; none unless asked for
};

// What the solver makes of the bytes of a parameter file, by the solver's own
// reader and arithmetic, in a record of its own: the process's job record is
// not touched.
job_parameters read_job_parameters(const std::string& parameter_file);

// A job as a command reads it, once: the bytes of its parameter file, the
// value cells that the solver's reader takes from them, and the parameters
// it converts them to. Every later step of the command takes this value;
// none reads the file's text again.
// The Poisson's ratio, rigidity and thickness of a job's plate, for the
// surface stresses of its rows.
plate_section section_of(const job_parameters& job);

struct prepared_job {
    std::string parameter_file;
    parameter_cells cells{};
    job_parameters parameters;
};

// The job of the bytes of a parameter file, read as the solver reads them.
prepared_job prepare_job_file(const std::string& parameter_file);

// The same job with another interval count: its file laid out afresh from its
// value cells (lay_out_parameter_file), and read again from that layout.
prepared_job with_interval_count(const prepared_job& job, std::int32_t interval_count);

struct solved_job {
    job_parameters parameters;
    std::vector<table_row> rows;  // every value as the integration computed it
    std::string table;            // the bytes that the solver writes to "OUT_M.xls"
};

// Runs the job that the bytes of a parameter file describe, through the
// solver's reader, shooting and table writer, as a freshly started solver
// runs its first job. Reads and writes no file.
solved_job solve_job(const prepared_job& job);
solved_job solve_job(const std::string& parameter_file);

// Takes a row as the integration makes it: its values, and the bytes that the
// table holds for it, CR LF included.
using row_receiver =
    std::function<void(const table_row& row, const char* text, std::size_t size)>;

// The job of solve_job with every row handed to `receive` as it is made and
// none kept, so that a job of any size takes the same memory: the rows and
// bytes are those of solved_job, the table's header (result_table_header)
// aside. Returns the parameters. An exception of `receive` ends the job.
job_parameters solve_job_streaming(const prepared_job& job, const row_receiver& receive);
job_parameters solve_job_streaming(const std::string& parameter_file, const row_receiver& receive);

// solve_job_streaming in its two parts: the shooting for the boundary values,
// which makes no row, then the rows. The process's job record holds the job
// between the two: no other job may run in between. A case job is solved
// into the shot_job itself and leaves the record alone.
struct case_plan;
struct shot_job {
    job_parameters parameters;
    std::int32_t step_count = 0;
    // A case job's solution (case_solver.h), which the process's record does
    // not hold; null for a job of the resident solver's.
    std::shared_ptr<const case_plan> plate_case;
};
shot_job shoot_job(const prepared_job& job);

// shoot_job for several jobs, the shootings side by side (shoot_cases: the
// cases in flight at once on one core): `each(index, shot)` is called for
// every job as its shooting ends, in whatever order, with the process's
// record holding job `index` as shoot_job would leave it, so that
// stream_rows and stream_row_values of `shot` give its rows, bit for bit
// those of the job shot alone, until `each` returns. Case jobs are solved
// one by one, as shoot_job solves them. An exception of `each` ends them all.
using shot_receiver = std::function<void(std::size_t index, const shot_job& shot)>;
void shoot_jobs(const prepared_job* const* jobs, std::size_t count, const shot_receiver& each);
// stream_rows without the rows' bytes: `text` is null and `size` 0, every
// value the same; for a caller that keeps only numbers.
void stream_row_values(const shot_job& job, const row_receiver& receive);
shot_job shoot_job(const std::string& parameter_file);
void stream_rows(const shot_job& job, const row_receiver& receive);

}  // namespace plate
