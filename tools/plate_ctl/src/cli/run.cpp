// plate_ctl run: one job through the resident solver in DIR.
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/accuracy_options.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/resident_delivery.h"
#include "exports/xlsx_export.h"
#include "exports/job_timing.h"
#include "exports/job_progress.h"
#include "engine/parameter_check.h"
#include "engine/parameter_layout.h"
#include "engine/result_table.h"
#include "engine_names.h"
#include "resident/resident_job.h"
#include "sys/ctl_error.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

// Says before the job, on any standard error, when this machine's estimate of
// the job is longer than --timeout: the run would give up before the answer
// (and leave the job in flight for wait).
void warn_if_longer_than_timeout(const job_estimate& cost, double timeout) {
    const double seconds = estimated_seconds(cost, result_format::table);
    if (!(seconds > timeout)) return;
    char text[320];
    std::snprintf(text, sizeof text,
                  "run: the job is estimated to take about %.3g s on this machine, longer than "
                  "--timeout %g s: run will stop waiting before the answer and leave the job in "
                  "flight (collect it with plate_ctl wait, or give a longer --timeout)",
                  seconds, timeout);
    warn(text);
}

struct run_options {
    std::string dir = ".";
    parameter_source parameters;
    result_options results;
    double timeout = 30;
    bool no_wait = false;
    bool force = false;
    table_comparison comparison = table_comparison::automatic;
    accuracy_options accuracy;
};

const char parameter_codes_help[] =
    "Codes:\n"
    "  load_type      0  load is a total force P, carried through the start radius\n"
    "                 1  load is a uniform pressure q over the plate\n"
    "  boundary_type  0  clamped at the start radius, zero slope at the end radius\n"
    "                 1  simply supported at the start radius, zero slope at the end\n"
    "                 2  clamped at the start radius, zero moment at the end\n"
    "                 3  none: continues from the state the previous job left\n"
    "Units: none are converted. Give every value in one consistent set, such as N and mm\n"
    "(E in N/mm2, q in N/mm2, P in N), and the table comes in the same set. Its six\n"
    "decimals need values of 0.001 and more (in m, the worked example's deflections keep\n"
    "two digits and its pitch errors one).\n"
    "Checks: the values are read as the solver reads them and refused (status 2, nothing\n"
    "written) when thickness, E or a radius is not above 0, |poisson_ratio| >= 1, the radii\n"
    "are equal, interval_count is not 1 to 214748364, a code is none of the above, a\n"
    "cell holds no number or is not wholly one (0,3 206 000 1000N, of which the solver\n"
    "reads 0, 206, 1000), or a line is named as another parameter's; and when the table\n"
    "would not fit DIR's disk. --force sends them all the same. plate_ctl check FILE\n"
    "shows all of it without a job.\n"
    "Verification: the table received must be the whole, well-formed table of this job\n"
    "(header, interval_count rows of seven fields, a final row of six, CR LF, numbers as\n"
    "the solver prints them) and, for boundary types 0 to 2, the same bytes as the job\n"
    "computed here (by default up to 100,000 intervals; --verify always, --no-verify\n"
    "never); else status 1 and nothing is delivered. A job left in flight by a timeout or\n"
    "an interrupt is collected with: plate_ctl wait.\n"
    "Case jobs: a file or --set that gives inner_edge or outer_edge describes the plate by\n"
    "its edges and loads, which the resident solver cannot read: run refuses it (status 2)\n"
    "and plate_ctl solve computes it.";

int run(const run_options& options, const command_context& context) {
    job_request request;
    request.dir = full_dir(options.dir);
    request.job = prepare_job_file(parameter_file_of("run", options.parameters));
    refuse_case_job(request.job, "run");
    // Checked before any job: the output's directory, a workbook's size.
    const result_delivery delivery = delivery_of(options.results);
    const std::optional<picture_request> picture = picture_of(options.results);
    if (delivery.format == result_format::xlsx) {
        check_results_fit_a_sheet(request.job.parameters.interval_count);
    }
    // The job's own check knows nothing of the labels that --units chooses.
    for (const std::string& warning : unit_warnings(request.job, delivery.units)) {
        warn(warning);
    }
    // What the job costs, for parameters that the check lets through.
    request.checked = check_parameter_file(request.job);
    const bool sent = options.force || request.checked.problems.empty();
    if (const std::optional<job_estimate> cost =
            sent ? estimate_job(request.job, delivery.units) : std::nullopt) {
        announce_long_job("run", *cost, result_format::table, context.stderr_is_terminal);
        warn_if_longer_than_timeout(*cost, options.timeout);
        if (context.stderr_is_terminal &&
            estimated_seconds(*cost, result_format::table) > progress_threshold_seconds()) {
            request.expected = job_expectation{
                estimated_seconds(*cost, result_format::table),
                shooting_share(*cost, result_format::table,
                               request.job.parameters.boundary_type),
                cost->table.solver_bytes};
        }
        std::vector<planned_output> outputs = {
            planned(request.dir / "OUT_M.xls", cost->table.solver_bytes)};
        if (delivery.output && *delivery.output != "-") {
            outputs.push_back(planned(*delivery.output, table_bytes(cost->table, delivery.format)));
        }
        refuse_outputs_that_do_not_fit(outputs, options.force, "run");
    }
    request.timeout_seconds = options.timeout;
    request.units = delivery.units;
    request.show_progress = context.stderr_is_terminal;
    request.no_wait = options.no_wait;
    request.force = options.force;
    request.comparison = options.comparison;
    run_and_deliver_resident_job(
        request, [&](const std::string& table, const own_solved_rows& own_rows) {
            const std::vector<result_figure> figures =
                report_accuracy(options.accuracy, request.job, delivery.units);
            deliver_resident_table(table, request.job, own_rows, delivery, picture, figures);
        });
    return exit_ok;
}

}  // namespace

command_runner declare_run(CLI::App& command) {
    auto options = std::make_shared<run_options>();
    add_dir_option(command, options->dir);
    add_parameter_source(command, options->parameters, "Copy this parameter file as IN_FM.txt",
                         "Lay IN_FM.txt out from all nine parameters: " + parameter_names_joined());
    add_result_options(command, options->results,
                       "table: the solver's table (with --output, its bytes as the solver wrote "
                       "them); csv or xlsx: the table's values, six decimals as the solver "
                       "printed them (solve gives full precision), and Mt, sigma_t, sigma_vm "
                       "and sigma_tresca of the job computed here");
    add_timeout_option(command, options->timeout,
                       "Seconds to wait in all: for DIR's lock, a job already in flight and the "
                       "solver's answer");
    add_no_wait_flag(command, options->no_wait);
    add_comparison_flags(command, options->comparison);
    add_accuracy_flag(command, options->accuracy,
                      "Also estimate the table's error in this process (against twice the "
                      "intervals and the shooting settled) and print it on standard error");
    command.add_flag("--force", options->force,
                     "Send parameters that the checks refuse (a zero thickness, equal radii...) "
                     "all the same");
    command.footer(parameter_codes_help);
    return [options](const command_context& context) { return run(*options, context); };
}

}  // namespace plate_ctl
