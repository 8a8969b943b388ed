// plate_ctl solve: one job computed in this process with the solver's code.
#include <memory>

#include "cli/accuracy_options.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "exports/xlsx_export.h"
#include "job/plate_job.h"
#include "exports/job_timing.h"
#include "exports/job_progress.h"
#include "engine/parameter_check.h"
#include "sys/report_refusal.h"
#include "engine/study_summary.h"
#include "engine/table_quality.h"
#include "engine_names.h"
#include "sys/ctl_error.h"
#include "sys/interrupt.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

struct solve_options {
    parameter_source parameters;
    result_options results;
    bool force = false;
    accuracy_options accuracy;
};

// Before the job: a workbook past a sheet's rows is refused; a long job is
// announced on a terminal; an output that would not fit its file system is
// refused (--force goes past that).
// Returns the job's estimated cost, when there is one.
std::optional<job_estimate> weigh_job(const prepared_job& job, const result_delivery& delivery,
                                      bool force, const command_context& context) {
    if (delivery.format == result_format::xlsx) {
        check_results_fit_a_sheet(job.parameters.interval_count);
    }
    std::optional<job_estimate> cost = estimate_job(job, delivery.units);
    if (!cost) return cost;
    announce_long_job("solve", *cost, delivery.format, context.stderr_is_terminal);
    if (delivery.output && *delivery.output != "-") {
        refuse_outputs_that_do_not_fit(
            {planned(*delivery.output, table_bytes(cost->table, delivery.format))}, force, "solve");
    }
    return cost;
}

// Whether a job's progress line is drawn on standard error: for a long job,
// on a terminal, and not over rows printed on the same terminal.
bool shows_progress(const result_delivery& delivery, const std::optional<job_estimate>& cost,
                    const command_context& context) {
    const bool rows_on_terminal =
        (!delivery.output || *delivery.output == "-") && context.stdout_is_terminal;
    return context.stderr_is_terminal && !rows_on_terminal && cost &&
           estimated_seconds(*cost, delivery.format) > progress_threshold_seconds();
}

// What the checks of a solved table say: the few digits of six decimals (a
// concern of the table's text only, not of the full-precision exports), a
// deep deflection, and tangential or equivalent stresses well above the
// radial one.
void warn_of_table(const table_report& report, const case_summary& stresses,
                   const result_delivery& delivery) {
    if (delivery.format == result_format::table) {
        for (const std::string& warning : report.decimal_warnings) warn(warning);
    }
    for (const std::string& warning : report.warnings) warn(warning);
    const std::string beyond = stresses_beyond_radial(stresses, ascii_units(delivery.units).stress);
    if (!beyond.empty()) warn(beyond);
}

// The refusal of a case job that no --force can compute.
const char unsolvable_case[] =
    "solve: the case cannot be solved as its lines describe it (--force does not change that):";

// The checks of the table's values, which name the units that the values
// are in.
table_checker checker_of(const job_parameters& parameters, const parameter_report& checked,
                         unit_system units) {
    return table_checker(
        parameters.thickness,
        likely_nonfinite_cause(checked.problems, parameters.boundary_type,
                               table_origin::in_process),
        units_of_values(parameters.elastic_modulus, parameters.thickness, units));
}

int solve(const solve_options& options, const command_context& context) {
    prepared_job job = prepare_job_file(
        parameter_file_of("solve", with_start_interval_count(options.parameters, options.accuracy)));
    const result_delivery delivery = delivery_of(options.results);
    const std::optional<picture_request> picture = picture_of(options.results);
    // The checks of run, before and after the job.
    const parameter_report checked = check_parameter_file(job, delivery.units);
    refuse_or_warn(checked, options.force,
                   "solve: the job's parameters would not give a table to trust "
                   "(--force computes it all the same):",
                   "computed with --force: ", unsolvable_case);
    error_estimate estimate;
    if (options.accuracy.has_tolerance()) {
        // The interval count chosen decides the outputs' size; a workbook
        // too big already at the first count is refused before any solve.
        if (delivery.format == result_format::xlsx) {
            check_results_fit_a_sheet(job.parameters.interval_count);
        }
        job = apply_tolerance(options.accuracy, job, &estimate);
    }
    const std::optional<job_estimate> cost = weigh_job(job, delivery, options.force, context);

    // The rows go to the outputs, the checks and the picture as the job makes
    // them, and none is kept: a job of any size takes the same memory.
    job_parameters parameters = job.parameters;
    parameters.figures = report_accuracy(options.accuracy, job, delivery.units,
                                         options.accuracy.has_tolerance() ? &estimate : nullptr);
    const std::uint64_t row_count = static_cast<std::uint64_t>(
        result_row_count(step_count_for(parameters.interval_count)));
    summary_builder stresses(parameters.thickness);
    std::optional<peak_finder> peaks;  // the maxima over the plate, made once the job is shot
    table_checker checker = checker_of(parameters, checked, delivery.units);
    std::optional<plot_thinner> plot;
    if (picture) plot.emplace(row_count, picture->panels);
    {
        std::optional<solve_progress> progress;
        if (shows_progress(delivery, cost, context)) {
            progress.emplace(true, "solve", *cost, estimated_seconds(*cost, delivery.format),
                             shooting_share(*cost, delivery.format, parameters.boundary_type));
        }
        // The shooting writes nothing: an interrupt ends it as any program.
        // Once the outputs are being written, it stops the job between two
        // rows, and a file being written is removed (one of that name before
        // is as it was).
        const shot_job shot = shoot_job(job);
        peaks.emplace(shot);
        catch_interrupts();
        const bool to_file = delivery.output && *delivery.output != "-";
        const std::string stopped =
            to_file ? "interrupted: the job was stopped; " + delivery.output->string() +
                          " was not written"
                    : "interrupted: the job was stopped; its results were cut short";
        deliver_streamed_results(
            row_count, &parameters, delivery, [&](const row_receiver& deliver) {
                stream_rows(shot, [&](const table_row& row, const char* text, std::size_t size) {
                    if (interrupt_signal() != 0) throw_if_interrupted(stopped);
                    checker.take_next(text, size);
                    checker.take_values(row);
                    stresses.take(row);
                    peaks->take(row);
                    if (plot) plot->take(row);
                    if (progress) progress->count_row();
                    deliver(row, text, size);
                });
            });
    }
    throw_if_interrupted("interrupted after the results were written, before their checks");
    const table_report report = checker.report();
    case_summary summary = stresses.summary();
    take_peaks(summary, peaks->finish());
    warn_of_table(report, summary, delivery);
    // A table of NaNs has no picture; the failure below says why.
    if (plot && report.failure.empty()) {
        draw_picture(*picture, *plot, parameters, delivery.units, true);
    }
    if (!report.failure.empty()) throw ctl_error(exit_failed, report.failure);
    return exit_ok;
}

}  // namespace

command_runner declare_solve(CLI::App& command) {
    auto options = std::make_shared<solve_options>();
    add_parameter_source(command, options->parameters, "Read the parameters from this file",
                         "Give all nine parameters, as run --set takes them");
    command.add_flag("--force", options->force,
                     "Compute the job even when the parameter check finds problems");
    add_accuracy_flag(command, options->accuracy,
                      "Also estimate the table's error (against twice the intervals and the "
                      "shooting settled) and print it on standard error");
    add_tolerance_option(command, options->accuracy,
                         "Double interval_count (from the one given, 10 when --set leaves it "
                         "out) until the estimated error of w, Mr and sigma_r, relative to each "
                         "column's largest magnitude, is at most REL");
    add_result_options(command, options->results,
                       "table: the solver's table, byte for byte with --output; csv: every "
                       "value as the shortest decimal that reads back to the same double; "
                       "xlsx: a workbook with 16 significant digits");
    return [options](const command_context& context) { return solve(*options, context); };
}

}  // namespace plate_ctl
