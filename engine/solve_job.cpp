#include "engine/solve_job.h"

#include <algorithm>

#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/shoot_boundary_values.h"
#include "engine/case_keys.h"
#include "engine/case_solver.h"
#include "engine/parameter_layout.h"
#include "engine/plate_quantities.h"

namespace plate {

namespace {

// The record as a solver process starts with it, holding the file's values.
void store_fresh(const parameter_cells& cells) {
    plate_job = plate_job_record{};
    store_parameters(cells);
}

// Whether any byte follows the tenth line end: without one, the file has no
// line after the nine parameters' (line 10), so no case key and no plate
// given by its edges (read_case_keys would find none), as in every case file
// of a study that varies none of them.
bool has_lines_after_parameters(const std::string& parameter_file) {
    int line_ends = 0;
    for (std::size_t i = 0; i < parameter_file.size(); ++i) {
        if (parameter_file[i] == '\n' && ++line_ends == 10) return i + 1 < parameter_file.size();
    }
    return false;
}

// The parameters of a record, and the rigidity that a job derives from them.
job_parameters parameters_of(const plate_job_record& job) {
    job_parameters parameters;
    parameters.load_type = job.load_type;
    parameters.boundary_type = job.boundary_type;
    parameters.elastic_modulus = job.elastic_modulus;
    parameters.poisson_ratio = job.poisson_ratio;
    parameters.thickness = job.thickness;
    parameters.load = job.load;
    parameters.start_radius = job.start_radius;
    parameters.end_radius = job.end_radius;
    parameters.interval_count = job.interval_count;
    parameters.rigidity = flexural_rigidity(job);
    return parameters;
}

// What the core's rows are handed on to, with the plate they belong to.
struct row_passing {
    const row_receiver* receive;
    plate_section plate;
};

// Hands a row of the core's to the receiver in the context, with its surface
// stresses.
void pass_row(void* context, const result_row* row, bool sampled, const char* text,
              std::size_t size) {
    const row_passing& passing = *static_cast<const row_passing*>(context);
    (*passing.receive)(row_with_stresses(*row, sampled, passing.plate), text, size);
}

}  // namespace

job_parameters read_job_parameters(const std::string& parameter_file) {
    return prepare_job_file(parameter_file).parameters;
}

plate_section section_of(const job_parameters& job) {
    return {job.poisson_ratio, job.rigidity, job.thickness};
}

prepared_job prepare_job_file(const std::string& parameter_file) {
    prepared_job job;
    job.parameter_file = parameter_file;
    job.cells = parameter_cells_from_bytes(parameter_file.data(), parameter_file.size());
    plate_job_record read = {};
    store_parameters(job.cells, read);
    job.parameters = parameters_of(read);
    // The case lines after line 10, which the solver never reads: a plate
    // by its edges and loads, or none.
    if (has_lines_after_parameters(parameter_file))
        job.parameters.case_job = read_case_keys(parameter_file).plate;
    return job;
}

prepared_job with_interval_count(const prepared_job& job, std::int32_t interval_count) {
    // The case lines are laid out again after the nine; notes are not.
    parameter_values values = case_key_texts(job.parameter_file);
    for (std::size_t i = 0; i < parameter_count; ++i) values[i] = job.cells.text[i];
    values[parameter::interval_count] = std::to_string(interval_count);
    prepared_job out = prepare_job_file(lay_out_parameter_file(values));
    // The same case also where it was given with the job rather than read.
    out.parameters.case_job = job.parameters.case_job;
    return out;
}

shot_job shoot_job(const prepared_job& prepared) {
    shot_job job;
    if (prepared.parameters.case_job) {
        job.parameters = prepared.parameters;
        job.step_count = step_count_for(job.parameters.interval_count);
        const job_parameters& p = job.parameters;
        job.plate_case = plan_case(*p.case_job, {p.poisson_ratio, p.rigidity, p.thickness,
                                                 p.start_radius, p.end_radius, p.interval_count});
        return job;
    }
    store_fresh(prepared.cells);
    job.step_count = prepare_job();
    job.parameters = parameters_of(plate_job);
    return job;
}

void shoot_jobs(const prepared_job* const* jobs, std::size_t count, const shot_receiver& each) {
    std::vector<case_to_shoot> cases;
    std::vector<std::size_t> job_of_case;
    cases.reserve(count);
    job_of_case.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (jobs[i]->parameters.case_job) {
            each(i, shoot_job(*jobs[i]));
            continue;
        }
        store_fresh(jobs[i]->cells);
        case_to_shoot c;
        c.step_count = derive_job_constants();
        c.job = plate_job;
        cases.push_back(c);
        job_of_case.push_back(i);
    }
    shoot_cases(cases.data(), cases.size(), [&](std::size_t k) {
        shot_job job;
        job.step_count = cases[k].step_count;
        job.parameters = parameters_of(plate_job);
        each(job_of_case[k], job);
    });
}

shot_job shoot_job(const std::string& parameter_file) {
    return shoot_job(prepare_job_file(parameter_file));
}

void stream_rows(const shot_job& job, const row_receiver& receive) {
    if (job.plate_case) return stream_case_rows(*job.plate_case, receive, true);
    row_passing passing{&receive, section_of(job.parameters)};
    integrate_result_rows(job.step_count, pass_row, &passing);
}

void stream_row_values(const shot_job& job, const row_receiver& receive) {
    if (job.plate_case) return stream_case_rows(*job.plate_case, receive, false);
    row_passing passing{&receive, section_of(job.parameters)};
    integrate_result_rows(job.step_count, pass_row, &passing, false);
}

job_parameters solve_job_streaming(const prepared_job& prepared, const row_receiver& receive) {
    const shot_job job = shoot_job(prepared);
    stream_rows(job, receive);
    return job.parameters;
}

job_parameters solve_job_streaming(const std::string& parameter_file,
                                   const row_receiver& receive) {
    return solve_job_streaming(prepare_job_file(parameter_file), receive);
}

solved_job solve_job(const std::string& parameter_file) {
    return solve_job(prepare_job_file(parameter_file));
}

solved_job solve_job(const prepared_job& prepared) {
    solved_job job;
    // Room for the rows of any ordinary job at once; a larger one grows.
    const std::int32_t count =
        result_row_count(step_count_for(prepared.parameters.interval_count));
    job.rows.reserve(std::min<std::size_t>(static_cast<std::size_t>(count), std::size_t{1} << 20));
    job.table.assign(result_table_header, result_table_header_size);
    job.parameters = solve_job_streaming(
        prepared, [&job](const table_row& row, const char* text, std::size_t size) {
            job.rows.push_back(row);
            job.table.append(text, size);
        });
    return job;
}

}  // namespace plate
