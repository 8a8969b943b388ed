#include "module_jobs.h"

#include <set>

#include "engine/parameter_check.h"
#include "engine/parameter_study.h"
#include "engine/plate_error.h"
#include "engine/study_case.h"
#include "engine/table_quality.h"

namespace plate_python {

using namespace plate;

unit_system units_named(const std::string& name) {
    if (const std::optional<unit_system> units = unit_system_named(name)) return *units;
    throw plate_error(exit_usage,
                      "units '" + name + "': not one of " + unit_system_names(", "));
}

std::string file_of_assignments(const std::vector<std::string>& assignments) {
    return lay_out_parameter_file(values_from_assignments(assignments));
}

parameter_values values_with(const std::string& parameter_file,
                             const std::vector<std::string>& assignments) {
    parameter_values values = parameter_values_of_file(parameter_file);
    std::string problems;
    std::set<std::string> given;
    for (const std::string& assignment : assignments) {
        const std::size_t equals = assignment.find('=');
        const std::string name = assignment.substr(0, equals);
        const std::string text = equals == std::string::npos ? "" : assignment.substr(equals + 1);
        const std::size_t index = key_named(name);
        if (index == key_count) {
            problems += "\n  unknown parameter '" + name + "'";
            continue;
        }
        if (!given.insert(name).second) {
            problems += "\n  " + name + " is given more than once";
            continue;
        }
        const std::string problem = value_problem(key_field(index), text);
        if (!problem.empty()) problems += "\n  " + name + "='" + text + "': the value " + problem;
        values[index] = text;
    }
    if (!problems.empty()) {
        throw plate_error(exit_usage, "the parameters that replace the file's are not valid:" +
                                          problems + "\n  (names: " + parameter_names_joined() +
                                          "; of a case job " + case_key_names_joined() + ")");
    }
    return values;
}

std::string file_with(const std::string& parameter_file,
                      const std::vector<std::string>& assignments) {
    if (assignments.empty()) return parameter_file;
    return lay_out_parameter_file(values_with(parameter_file, assignments));
}

namespace {

// A refusal of the checks' problems, or, with `force`, each problem as a
// warning after `forced`; the checks' warnings follow. A case that cannot be
// solved as described is refused whatever `force` says, as `unsolvable`.
void refuse_or_warn(const parameter_report& report, bool force, const std::string& refusal,
                    const std::string& forced, const std::string& unsolvable,
                    std::vector<std::string>& warnings) {
    if (!report.problems.empty() && (!force || !report.forcible)) {
        std::string message = report.forcible ? refusal : unsolvable;
        for (const std::string& problem : report.problems) message += "\n  " + problem;
        throw plate_error(exit_usage, message);
    }
    for (const std::string& problem : report.problems) warnings.push_back(forced + problem);
    for (const std::string& warning : report.warnings) warnings.push_back(warning);
}

}  // namespace

solved_result solve_checked(const std::string& parameter_file, bool force, unit_system units) {
    solved_result out;
    const prepared_job job = prepare_job_file(parameter_file);
    const parameter_report checked = check_parameter_file(job, units);
    refuse_or_warn(checked, force,
                   "solve: the job's parameters would not give a table to trust "
                   "(force=True computes it all the same):",
                   "computed with force=True: ",
                   "solve: the case cannot be solved as its lines describe it (force=True does "
                   "not change that):",
                   out.warnings);
    summarized_job solved = solve_and_summarize(job, true);
    out.parameters = solved.job.parameters;
    out.rows = std::move(solved.job.rows);
    out.table = std::move(solved.job.table);
    out.summary = solved.summary;
    out.summary.interval_count_chosen = out.parameters.interval_count;
    out.summary.small_hole = holds_small_hole(out.parameters) ? 1 : 0;
    // The checks of the table that solve makes after the job; the few digits
    // of six decimals concern the table's text alone, not the arrays.
    const table_report report = check_result_table(
        out.table, out.parameters.thickness,
        likely_nonfinite_cause(checked.problems, out.parameters.boundary_type,
                               table_origin::in_process));
    for (const std::string& warning : report.warnings) out.warnings.push_back(warning);
    const std::string beyond = stresses_beyond_radial(out.summary, ascii_units(units).stress);
    if (!beyond.empty()) out.warnings.push_back(beyond);
    out.failure = report.failure;
    return out;
}

double limit_margin(const design_limit& limit, const design_point& point) {
    return limit.bound - (summary_quantity(point.summary, limit.quantity) +
                          point.error[static_cast<std::size_t>(limit.quantity)]);
}

namespace {

// The range's ends checked as solve checks a job.
void check_range_ends(const design_request& request, bool force,
                      std::vector<std::string>& warnings) {
    refuse_or_warn(plate::check_range_ends(request), force,
                   "design: the range reaches parameters that would not give a table to trust "
                   "(force=True searches it all the same):",
                   "searched with force=True: ",
                   "design: the range reaches a case that cannot be solved as described "
                   "(force=True does not change that):",
                   warnings);
}

}  // namespace

design_answer search_design(const parameter_values& fixed, const std::string& find, double low,
                            double high, const std::vector<std::string>& limits, bool maximize,
                            double precision, double tolerance, bool force) {
    design_answer out;
    design_request& request = out.request;
    request.field = parse_find(find);
    parse_range(shortest_text(low) + ":" + shortest_text(high), request.low, request.high);
    if (limits.empty()) throw plate_error(exit_usage, "design needs at least one limit");
    for (const std::string& text : limits) request.limits.push_back(parse_limit(text));
    if (!(precision > 0 && precision < 1)) {
        throw plate_error(exit_usage, "precision " + shortest_text(precision) +
                                          " is not a relative precision above 0 and below 1");
    }
    request.maximize = maximize;
    request.precision = precision;
    request.tolerance = tolerance;
    request.fixed = fixed;
    check_find_fits_job(request);
    check_range_ends(request, force, out.warnings);
    out.outcome = find_design(request);
    for (const std::string& warning : out.outcome.warnings) out.warnings.push_back(warning);
    if (!out.outcome.found) throw plate_error(exit_failed, "design: " + out.outcome.failure);
    out.report = design_report(request, out.outcome, unit_system::n_mm);
    const std::string unlimited =
        unlimited_stresses_warning(request, out.outcome.answer, unit_system::n_mm);
    if (!unlimited.empty()) out.warnings.push_back(unlimited);
    out.summary = "design: " + design_found_words(request, out.outcome);
    return out;
}

}  // namespace plate_python
