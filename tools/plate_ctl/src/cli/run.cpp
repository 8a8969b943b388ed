// plate_ctl run: one job through the resident solver in DIR.
#include <cmath>
#include <memory>

#include "cli/accuracy_options.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "plate/parameter_layout.h"
#include "plate/result_table.h"
#include "resident/run_job.h"
#include "sys/ctl_error.h"

namespace plate_ctl {

namespace {

struct run_options {
    std::string dir = ".";
    parameter_source parameters;
    result_options results;
    double timeout = 30;
    bool no_wait = false;
    bool force = false;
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
    "are equal, interval_count is not 1 to 214748364, a code is none of the above, or a\n"
    "cell holds no number; --force sends them all the same.";

bool all_finite(const std::vector<table_row>& rows) {
    for (const table_row& row : rows) {
        for (const double value : {row.radius, row.deflection, row.slope, row.curvature,
                                   row.moment, row.stress, row.pitch_error}) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

int run(const run_options& options, const command_context& context) {
    job_request request;
    request.dir = full_dir(options.dir);
    request.parameter_file = parameter_file_of("run", options.parameters);
    const result_delivery delivery = delivery_of(options.results);
    request.timeout_seconds = options.timeout;
    request.show_progress = context.stderr_is_terminal;
    request.no_wait = options.no_wait;
    request.force = options.force;
    const std::optional<picture_request> picture = picture_of(options.results);
    if (delivery.format == result_format::table && !picture) {
        if (delivery.output) request.output = *delivery.output;
        run_and_deliver(request);
        report_accuracy(options.accuracy, request.parameter_file, delivery.units);
        return exit_ok;
    }

    // The exports carry the values of the table as the solver printed them.
    run_and_deliver(request, [&](const std::string& table) {
        const std::vector<table_row> rows = parse_table(table, "the solver's table", false);
        job_parameters parameters = read_job_parameters(request.parameter_file);
        parameters.figures =
            report_accuracy(options.accuracy, request.parameter_file, delivery.units);
        deliver_results(table, rows, &parameters, delivery);
        // A table of NaNs has no picture; run reports it as a failure next.
        if (picture && all_finite(rows)) {
            draw_picture(*picture, rows, parameters, delivery.units, false);
        }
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
                       "printed them (solve gives full precision)");
    add_timeout_option(command, options->timeout,
                       "Seconds to wait in all: for DIR's lock, a job already in flight and the "
                       "solver's answer");
    add_no_wait_flag(command, options->no_wait);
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
