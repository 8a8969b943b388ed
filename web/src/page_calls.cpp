// The page's calls into the solver's core and engine, as C functions for
// JavaScript (web/page/engine.js wraps them). Arguments are bytes that the
// page writes into memory from page_alloc; each call leaves its answer (JSON
// or text) to be read through page_answer_data and page_answer_size until the
// next call. A solve also leaves its rows, eleven doubles a row, and the bytes
// of its table "OUT_M.xls".
//
// A job starts from a fresh record, as a solver process's first job does,
// unless the page asks it to continue from a record it hands over (the
// record another job left, as a resident solver keeps it between jobs).
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "engine/error_estimate.h"
#include "engine/job_cost.h"
#include "engine/parameter_check.h"
#include "engine/parameter_layout.h"
#include "engine/plate_description.h"
#include "engine/result_table.h"
#include "engine/results_csv.h"
#include "engine/study_summary.h"
#include "engine/units.h"
#include "input/read_parameters.h"
#include "job/job_sequence.h"
#include "job/plate_job.h"
#include "output/write_result_table.h"
#include "solver/lockstep_trials.h"
#include "json_text.h"

using plate_web::json_text;

namespace {

std::string answer;
std::vector<double> rows;       // eleven values a row
std::string table;              // "OUT_M.xls" as the solver writes it
std::vector<plate::table_row> solved_rows;

constexpr std::size_t values_a_row = 11;

plate::unit_system units_at(int index) {
    const auto& choices = plate::unit_system_choices();
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) {
        return plate::unit_system::n_mm;
    }
    return choices[static_cast<std::size_t>(index)].second;
}

std::string bytes_of(const char* data, std::size_t size) {
    return data == nullptr ? std::string() : std::string(data, size);
}

void unit_labels_json(json_text& out, const plate::unit_labels& u) {
    out.begin_object();
    out.key("length").value(u.length).key("force").value(u.force);
    out.key("stress").value(u.stress).key("moment").value(u.moment);
    out.key("curvature").value(u.curvature).key("slope").value(u.slope);
    out.key("rigidity").value(u.rigidity);
    out.end_object();
}

void parameters_json(json_text& out, const plate::job_parameters& p) {
    out.begin_object();
    out.key("load_type").value(p.load_type).key("boundary_type").value(p.boundary_type);
    out.key("elastic_modulus").value(p.elastic_modulus);
    out.key("poisson_ratio").value(p.poisson_ratio).key("thickness").value(p.thickness);
    out.key("load").value(p.load).key("start_radius").value(p.start_radius);
    out.key("end_radius").value(p.end_radius).key("interval_count").value(p.interval_count);
    out.key("rigidity").value(p.rigidity);
    out.key("load_words").value(plate::load_words(p.load_type));
    out.key("boundary_words").value(plate::boundary_words(p.boundary_type));
    out.key("case_job").value(p.case_job.has_value());
    out.end_object();
}

void summary_json(json_text& out, const plate::case_summary& s) {
    out.begin_object();
    for (int i = 0; i < plate::summary_quantity_count; ++i) {
        out.key(plate::summary_quantity_names[i]).value(plate::summary_quantity(s, i));
    }
    out.key("status").value(plate::summary_status(s));
    out.key("deep_deflection").value(s.deep_deflection != 0);
    out.end_object();
}

void column_error_json(json_text& out, const char* name, const plate::column_error& e) {
    out.key(name).begin_object();
    out.key("estimated").value(e.estimated).key("discretisation").value(e.discretisation);
    out.key("shooting").value(e.shooting).key("largest").value(e.largest);
    out.key("relative").value(e.relative()).key("dominant").value(e.dominant());
    out.end_object();
}

// The rows and table of a solved job, kept for the page to read.
void keep_rows(const plate::solved_job& job) {
    solved_rows = job.rows;
    table = job.table;
    rows.clear();
    rows.reserve(job.rows.size() * values_a_row);
    for (const plate::table_row& row : job.rows) {
        for (const double value : {row.radius, row.deflection, row.slope, row.curvature,
                                   row.moment, row.stress, row.pitch_error,
                                   row.tangential_moment, row.tangential_stress, row.von_mises,
                                   row.tresca}) {
            rows.push_back(value);
        }
    }
}

// The job of `prepared` on the process's record as it stands, as a resident
// solver runs it after the jobs before it: the parameters are read into the
// record, the constants derived and the boundary values shot for (boundary
// types 0 to 2), and the table integrated on from the record's state. Its
// summary is taken as solve_and_summarize takes it.
plate::summarized_job continue_on_record(const plate::prepared_job& prepared) {
    store_parameters(prepared.cells);
    plate::shot_job shot;
    shot.step_count = prepare_job();
    const plate_job_record& job = plate_job;
    plate::job_parameters& p = shot.parameters;
    p.load_type = job.load_type;
    p.boundary_type = job.boundary_type;
    p.elastic_modulus = job.elastic_modulus;
    p.poisson_ratio = job.poisson_ratio;
    p.thickness = job.thickness;
    p.load = job.load;
    p.start_radius = job.start_radius;
    p.end_radius = job.end_radius;
    p.interval_count = job.interval_count;
    p.rigidity = job.rigidity;

    plate::summarized_job out;
    out.job.parameters = p;
    plate::peak_finder peaks(shot);
    plate::summary_builder builder(p.thickness);
    out.job.table.assign(result_table_header, result_table_header_size);
    plate::stream_rows(shot, [&](const plate::table_row& row, const char* text, std::size_t size) {
        out.job.rows.push_back(row);
        out.job.table.append(text, size);
        peaks.take(row);
        builder.take(row);
    });
    out.summary = builder.summary();
    plate::take_peaks(out.summary, peaks.finish());
    return out;
}

void failure(const char* what) {
    json_text out;
    out.begin_object().key("error").value(what).end_object();
    answer = out.text();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* page_alloc(std::size_t size) {
    return static_cast<char*>(std::malloc(size == 0 ? 1 : size));
}

EMSCRIPTEN_KEEPALIVE void page_free(char* data) { std::free(data); }

EMSCRIPTEN_KEEPALIVE const char* page_answer_data() { return answer.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t page_answer_size() { return answer.size(); }
EMSCRIPTEN_KEEPALIVE const double* page_rows_data() { return rows.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t page_rows_count() { return rows.size() / values_a_row; }
EMSCRIPTEN_KEEPALIVE const char* page_table_data() { return table.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t page_table_size() { return table.size(); }

// The process's job record, to be read after a job or written before one
// that continues from it.
EMSCRIPTEN_KEEPALIVE unsigned char* page_record_data() {
    return reinterpret_cast<unsigned char*>(&plate_job);
}
EMSCRIPTEN_KEEPALIVE std::size_t page_record_size() { return sizeof plate_job; }

// What the form is built from: the parameters in file order, the unit
// systems with their labels, the table's header and columns.
EMSCRIPTEN_KEEPALIVE void page_describe() {
    json_text out;
    out.begin_object().key("parameters").begin_array();
    for (std::size_t key = 0; key < plate::key_count; ++key) {
        const plate::parameter_field& field = plate::key_field(key);
        out.begin_object();
        out.key("name").value(field.name).key("line").value(field.line);
        out.key("unit").value(field.unit).key("integer").value(field.integer);
        const char* kinds[] = {"none", "length", "stress", "load", "force", "moment"};
        out.key("kind").value(kinds[static_cast<int>(field.kind)]);
        out.key("word").value(field.word).key("case").value(plate::is_case_key(key));
        out.end_object();
    }
    out.end_array().key("edges").begin_array();
    for (const auto& choice : plate::edge_support_choices()) out.value(choice.first);
    out.end_array().key("units").begin_array();
    for (const auto& choice : plate::unit_system_choices()) {
        out.begin_object().key("name").value(choice.first);
        out.key("ascii");
        unit_labels_json(out, plate::ascii_units(choice.second));
        out.key("plot");
        unit_labels_json(out, plate::plot_units(choice.second));
        out.end_object();
    }
    out.end_array();
    // Where the record keeps what a job leaves for the next one.
    out.key("record").begin_object();
    out.key("size").value(static_cast<std::int64_t>(sizeof(plate_job_record)));
    out.key("radius").value(static_cast<std::int64_t>(offsetof(plate_job_record, radius)));
    out.key("state").value(static_cast<std::int64_t>(offsetof(plate_job_record, state)));
    out.end_object();
    out.key("header").value(plate::result_table_header_utf8);
    out.key("shooting_path").value(shooting_path_name(chosen_shooting_path()));
    out.key("largest_interval_count").value(plate::largest_interval_count);
    out.end_object();
    answer = out.text();
}

// The parameter file of "name=value" lines, one a key in any order:
// lay_out_parameter_file of the nine values and of the case keys given (an
// empty value is none), each written as given.
EMSCRIPTEN_KEEPALIVE void page_lay_out(const char* data, std::size_t size) {
    const std::string text = bytes_of(data, size);
    plate::parameter_values values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            const std::size_t key = plate::key_named(line.substr(0, equals));
            if (key < plate::key_count) values[key] = line.substr(equals + 1);
        }
        start = end + 1;
    }
    answer = plate::lay_out_parameter_file(values);
}

// The checks of "plate_ctl check" on a parameter file, with the units that
// the page names; the parameters as the solver reads them, the table's size
// and, where there is none, why the job has no error estimate.
EMSCRIPTEN_KEEPALIVE void page_check(const char* data, std::size_t size, int units) {
    try {
        const plate::prepared_job job = plate::prepare_job_file(bytes_of(data, size));
        const plate::unit_system system = units_at(units);
        const plate::parameter_report report = plate::check_parameter_file(job, system);
        json_text out;
        out.begin_object();
        out.key("problems").strings(report.problems);
        out.key("warnings").strings(report.warnings);
        out.key("forcible").value(report.forcible);
        out.key("case_words");
        if (job.parameters.case_job) {
            out.value(plate::case_words(*job.parameters.case_job, plate::plot_units(system)));
        } else {
            out.null();
        }
        out.key("parameters");
        parameters_json(out, job.parameters);
        out.key("estimate");
        const std::optional<plate::job_estimate> estimate = plate::estimate_job(job, system);
        if (estimate) {
            out.begin_object();
            out.key("steps").value(static_cast<double>(estimate->steps));
            out.key("rows").value(static_cast<double>(estimate->table.rows));
            out.key("solver_bytes").value(static_cast<double>(estimate->table.solver_bytes));
            out.key("csv_bytes").value(static_cast<double>(estimate->table.csv_bytes));
            out.end_object();
        } else {
            out.null();
        }
        out.key("why_no_estimate").value(plate::why_no_estimate(job.parameters));
        out.end_object();
        answer = out.text();
    } catch (const std::exception& e) {
        failure(e.what());
    }
}

// Solves the job of a parameter file and summarizes it over the whole plate
// (solve_and_summarize): from a fresh record, or with `from_record` on the
// record as the page last wrote it.
EMSCRIPTEN_KEEPALIVE void page_solve(const char* data, std::size_t size, int from_record) {
    try {
        const plate::prepared_job job = plate::prepare_job_file(bytes_of(data, size));
        const plate::summarized_job solved = from_record != 0 && !job.parameters.case_job
                                                 ? continue_on_record(job)
                                                 : plate::solve_and_summarize(job);
        keep_rows(solved.job);
        json_text out;
        out.begin_object();
        out.key("parameters");
        parameters_json(out, solved.job.parameters);
        out.key("summary");
        summary_json(out, solved.summary);
        out.key("beyond_radial").value(plate::stresses_beyond_radial(solved.summary, "{stress}"));
        out.key("rows").value(static_cast<std::int64_t>(solved.job.rows.size()));
        out.end_object();
        answer = out.text();
    } catch (const std::exception& e) {
        rows.clear();
        table.clear();
        solved_rows.clear();
        failure(e.what());
    }
}

// The last solved job's table as a terminal shows it: the header decoded to
// UTF-8, then the rows, with LF line ends.
EMSCRIPTEN_KEEPALIVE void page_table_text() {
    answer = plate::result_table_header_utf8;
    const std::size_t first_row = std::min(table.size(), std::size_t{result_table_header_size});
    answer.reserve(table.size());
    for (std::size_t i = first_row; i < table.size(); ++i) {
        if (table[i] != '\r') answer += table[i];
    }
}

// The last solved job's rows as CSV, at full precision.
EMSCRIPTEN_KEEPALIVE void page_results_csv(int units) {
    answer = plate::results_csv(solved_rows, units_at(units));
}

// The estimate of the job's error (estimate_error), with the block that
// "plate_ctl solve --accuracy" prints.
EMSCRIPTEN_KEEPALIVE void page_estimate_error(const char* data, std::size_t size, int units) {
    try {
        const plate::prepared_job job = plate::prepare_job_file(bytes_of(data, size));
        const plate::error_estimate e = plate::estimate_error(job);
        json_text out;
        out.begin_object();
        out.key("available").value(e.available).key("unavailable").value(e.unavailable);
        out.key("interval_count").value(e.interval_count);
        column_error_json(out, "w", e.w);
        column_error_json(out, "slope", e.slope);
        column_error_json(out, "Mr", e.mr);
        column_error_json(out, "sigma_r", e.sigma_r);
        out.key("shooting_iterations").value(e.shooting_iterations);
        out.key("shooting_settled").value(e.shooting_settled);
        out.key("superposition").value(e.superposition);
        out.key("block").value(plate::accuracy_block(e, units_at(units)));
        out.end_object();
        answer = out.text();
    } catch (const std::exception& e) {
        failure(e.what());
    }
}

}  // extern "C"
