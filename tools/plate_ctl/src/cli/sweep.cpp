// plate_ctl sweep: a parameter study, its summary, case tables and chart.
#include <memory>

#include "cli/accuracy_options.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "study/study_run.h"
#include "engine/parameter_study.h"
#include "engine_names.h"
#include "sys/ctl_error.h"
#include "sys/file_io.h"

namespace plate_ctl {

namespace {

struct sweep_options {
    parameter_source parameters;
    std::vector<std::string> varies;
    unsigned workers = 0;
    std::string output;
    std::string tables;
    std::string plot;
    std::string x;
    std::string y;
    std::string gnuplot = "gnuplot";
    unit_system units = unit_system::n_mm;
    bool force = false;
    bool overwrite = false;
    accuracy_options accuracy;
};

int run_sweep(const sweep_options& options, const command_context& context) {
    require_one_source("sweep", options.parameters, " for the parameters that are not varied");
    sweep_request request;
    request.varies = options.varies;
    request.fixed =
        options.parameters.input_option->count() > 0
            ? parameter_values_of_file(read_whole_file(options.parameters.input, exit_usage))
            : fixed_values_from_set(
                  with_start_interval_count(options.parameters, options.accuracy, options.varies)
                      .assignments,
                  options.varies);
    request.workers = options.workers;
    if (!options.output.empty()) request.output = options.output;
    if (!options.tables.empty()) request.tables = options.tables;
    if (!options.plot.empty()) request.plot = options.plot;
    request.x = options.x;
    request.y = options.y;
    request.gnuplot = options.gnuplot;
    request.units = options.units;
    request.force = options.force;
    request.overwrite = options.overwrite;
    request.show_progress = context.stderr_is_terminal;
    request.accuracy = options.accuracy.accuracy;
    if (options.accuracy.has_tolerance()) request.tolerance = options.accuracy.tolerance;
    return sweep(request);
}

}  // namespace

command_runner declare_sweep(CLI::App& command) {
    auto options = std::make_shared<sweep_options>();
    add_parameter_source(command, options->parameters, "Read the fixed parameters from this file",
                         "Give every parameter that is not varied, as run --set takes them");
    command
        .add_option("--vary", options->varies,
                    "Vary a parameter: START:STOP:COUNT (evenly spaced, both ends included), "
                    "START:STOP:COUNT:log (geometric) or V1,V2,...; several make every "
                    "combination, the first varying slowest")
        ->type_name("NAME=VALUES")
        ->required()
        ->take_all();
    command
        .add_option("-j,--jobs", options->workers,
                    "Worker processes (default: the CPUs this process may use)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u).description(""));
    command
        .add_option("--output", options->output,
                    "Write the summary to FILE, .csv or .xlsx (default: CSV on standard output)")
        ->type_name("FILE");
    command
        .add_option("--tables", options->tables,
                    "Also write each case's full-precision CSV table into DIR (made if missing)")
        ->type_name("DIR");
    command.add_flag("--overwrite", options->overwrite,
                     "With --tables, first remove the case tables of an earlier study from DIR "
                     "(a DIR holding anything else is refused all the same)");
    command.add_option("--plot", options->plot, "Draw the design chart into FILE, .svg or .png")
        ->type_name("FILE");
    command.add_option("--x", options->x, "The chart's varied parameter (default: the first)")
        ->type_name("NAME");
    command
        .add_option("--y", options->y,
                    "The chart's quantity, a summary column such as max_abs_sigma_r "
                    "(max_sigma_r will do)")
        ->type_name("QUANTITY");
    command.add_option("--gnuplot", options->gnuplot, "The gnuplot program to draw with")
        ->type_name("PATH")
        ->capture_default_str();
    add_units_option(command, options->units,
                     "The units that the summary's header and the chart name; labels only, the "
                     "values are not converted");
    command.add_flag("--force", options->force,
                     "Compute the study even when the check finds problems in some cases");
    add_accuracy_flag(command, options->accuracy,
                      "Add the summary columns est_err_w, est_err_Mr and est_err_sigma_r: each "
                      "case's estimated largest error (against twice the intervals and the "
                      "shooting settled)");
    add_tolerance_option(command, options->accuracy,
                         "Compute each case at the interval_count, doubled from its own (10 "
                         "when --set leaves it out), whose estimated error of w, Mr and sigma_r "
                         "is at most REL of each column's largest magnitude");
    command.footer(
        "Exit status: 0 every case computed with finite values, 1 failed (a case with NaN or inf, "
        "a case that could not meet --tolerance, a file that could not be written), 2 bad usage "
        "or a study refused. Interrupted "
        "(Ctrl-C, SIGTERM, SIGHUP), it writes the summary of the cases finished and ends by "
        "that signal.");
    return [options](const command_context& context) { return run_sweep(*options, context); };
}

}  // namespace plate_ctl
