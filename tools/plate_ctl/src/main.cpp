// plate_ctl: drives a resident plate_solver from a shell. It starts and stops
// the solver, runs a job through the flag file and prints its table, solves a
// job in-process with the solver's code, exports results as CSV or a
// workbook, and plots them with gnuplot.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "sys/ctl_error.h"
#include "exports/deliver_results.h"
#include "sys/file_io.h"
#include "sys/interrupt.h"
#include "sys/warning.h"
#include "plate/parameter_check.h"
#include "plate/parameter_layout.h"
#include "exports/plot_table.h"
#include "resident/run_job.h"
#include "plate/solve_job.h"
#include "plate/table_check.h"
#include "resident/solver_control.h"
#include "study/sweep_command.h"
#include "study/sweep_study.h"
#include "plate/units.h"

#ifndef PLATE_CTL_VERSION
#define PLATE_CTL_VERSION "0"
#endif

namespace {

using namespace plate_ctl;

// A duration in seconds: a finite number above zero.
const CLI::Validator positive_seconds(
    [](std::string& text) -> std::string {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) {
            return "'" + text + "' is not a positive number of seconds";
        }
        return "";
    },
    "");

// The directory that messages name: absolute, so that it can be found again.
std::filesystem::path full_dir(const std::string& dir) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::canonical(dir, error);
    return error ? std::filesystem::absolute(dir) : full;
}

// An existing directory, named in the message as an absolute path.
const CLI::Validator existing_dir(
    [](std::string& text) -> std::string {
        std::error_code error;
        if (std::filesystem::is_directory(text, error)) return "";
        return "directory does not exist: " + full_dir(text).string();
    },
    "");

void add_dir_option(CLI::App* command, std::string& dir) {
    command->add_option("--dir", dir, "The solver's working directory")
        ->type_name("DIR")
        ->check(existing_dir)
        ->capture_default_str();
}

void add_no_wait_flag(CLI::App* command, bool& no_wait) {
    command->add_flag("--no-wait", no_wait,
                      "Fail at once when another plate_ctl command works in DIR, instead of "
                      "waiting for it");
}

lock_wait lock_for(const std::string& timeout, bool no_wait) {
    lock_wait wait;
    wait.timeout_seconds = std::strtod(timeout.c_str(), nullptr);
    wait.no_wait = no_wait;
    wait.show_waiting = ::isatty(STDERR_FILENO) == 1;
    return wait;
}

// The results' form, shared by run and solve.
struct result_options {
    std::string format = "table";
    std::string output;
    std::string units = "N-mm";
    std::string plot;  // also draw the results here
    bool panels = false;
};

struct run_options {
    std::string dir = ".";
    std::string input;
    std::vector<std::string> assignments;
    result_options results;
    std::string timeout = "30";
    bool no_wait = false;
    bool force = false;
};

struct solve_options {
    std::string input;
    std::vector<std::string> assignments;
    result_options results;
    bool force = false;
};

struct sweep_options {
    std::string input;
    std::vector<std::string> assignments;
    std::vector<std::string> varies;
    unsigned workers = 0;
    std::string output;
    std::string tables;
    std::string plot;
    std::string x;
    std::string y;
    std::string gnuplot = "gnuplot";
    std::string units = "N-mm";
    bool force = false;
};

struct start_options {
    std::string dir = ".";
    std::string solver;
    std::string timeout = "10";
    bool no_wait = false;
};

struct stop_options {
    std::string dir = ".";
    std::string timeout = "30";
    bool no_wait = false;
};

struct reset_options {
    std::string dir = ".";
    std::string timeout = "30";
    bool no_wait = false;
};

struct plot_options {
    std::string table;
    std::string output;
    std::string format;
    std::string gnuplot = "gnuplot";
    std::string units = "N-mm";
    bool panels = false;
};

// The picture format that a file name asks for; a usage error otherwise.
plot_format plot_format_for(const char* option, const std::string& file) {
    const std::optional<plot_format> format = format_for_name(file);
    if (!format) {
        throw ctl_error(exit_usage, std::string(option) + ": cannot tell the format of " + file +
                                        ": name it .svg or .png");
    }
    return *format;
}

bool all_finite(const std::vector<table_row>& rows) {
    for (const table_row& row : rows) {
        for (const double value : {row.radius, row.deflection, row.slope, row.curvature,
                                   row.moment, row.stress, row.pitch_error}) {
            if (!std::isfinite(value)) return false;
        }
    }
    return true;
}

// The parameter file of a job: a copy of --input, or laid out from --set.
std::string parameter_file_of(const char* name, CLI::App* command, const std::string& input,
                              const std::vector<std::string>& assignments) {
    const bool has_input = command->count("--input") > 0;
    const bool has_set = command->count("--set") > 0;
    if (has_input == has_set) {
        throw ctl_error(exit_usage,
                        std::string(name) +
                            (has_input ? ": give either --input FILE or --set NAME=VALUE ..., not both"
                                       : ": give --input FILE or --set NAME=VALUE ..."));
    }
    return has_input ? read_whole_file(input, exit_usage)
                     : lay_out_parameter_file(values_from_assignments(assignments));
}

result_delivery delivery_of(const result_options& options) {
    result_delivery delivery;
    delivery.format = *result_format_named(options.format);
    delivery.units = *unit_system_named(options.units);
    if (!options.output.empty()) {
        if (options.output != "-") check_parent_dir("--output", options.output);
        delivery.output = options.output;
    }
    if (delivery.format == result_format::xlsx && (!delivery.output || options.output == "-")) {
        throw ctl_error(exit_usage, "--format xlsx needs --output FILE");
    }
    return delivery;
}

void add_result_options(CLI::App* command, result_options& options, const char* format_help) {
    command->add_option("--format", options.format, format_help)
        ->type_name("table|csv|xlsx")
        ->check(CLI::IsMember({"table", "csv", "xlsx"}).description(""))
        ->capture_default_str();
    command
        ->add_option("--output", options.output,
                     "Write the results to FILE instead of standard output (needed for xlsx; "
                     "\"-\": standard output, the table as its raw bytes)")
        ->type_name("FILE");
    command
        ->add_option("--plot", options.plot,
                     "Also plot the results into FILE (.svg or .png), titled with the plate")
        ->type_name("FILE");
    command->add_flag("--panels", options.panels, "With --plot, add slope and pitch error panels");
    command
        ->add_option("--units", options.units,
                     "The units that headers, sheets and plots name; labels only, the values are "
                     "not converted")
        ->type_name("N-mm|N-m|lbf-in|none")
        ->check(CLI::IsMember({"N-mm", "N-m", "lbf-in", "none"}).description(""))
        ->capture_default_str();
}

void run_command(const run_options& options, CLI::App* command) {
    job_request request;
    request.dir = full_dir(options.dir);
    request.parameter_file =
        parameter_file_of("run", command, options.input, options.assignments);
    const result_delivery delivery = delivery_of(options.results);
    request.timeout_seconds = std::strtod(options.timeout.c_str(), nullptr);
    request.show_progress = ::isatty(STDERR_FILENO) == 1;
    request.no_wait = options.no_wait;
    request.force = options.force;
    std::optional<plot_format> picture;
    if (!options.results.plot.empty()) {
        picture = plot_format_for("--plot", options.results.plot);
        check_parent_dir("--plot", options.results.plot);
    }
    catch_interrupts();
    if (delivery.format == result_format::table && !picture) {
        if (delivery.output) request.output = *delivery.output;
        run_and_deliver(request);
        return;
    }

    // The exports carry the values of the table as the solver printed them.
    run_and_deliver(request, [&](const std::string& table) {
        const std::vector<table_row> rows = parse_table(table, "the solver's table", false);
        const job_parameters parameters = read_job_parameters(request.parameter_file);
        deliver_results(table, rows, &parameters, delivery);
        // A table of NaNs has no picture; run reports it as a failure next.
        if (picture && all_finite(rows)) {
            plot_request plot;
            plot.rows = rows;
            plot.parameters = parameters;
            plot.units = delivery.units;
            plot.panels = options.results.panels;
            plot.format = *picture;
            draw_plot(plot, options.results.plot);
        }
    });
}

void solve_command(const solve_options& options, CLI::App* command) {
    const std::string parameter_file =
        parameter_file_of("solve", command, options.input, options.assignments);
    const result_delivery delivery = delivery_of(options.results);
    std::optional<plot_format> picture;
    if (!options.results.plot.empty()) {
        picture = plot_format_for("--plot", options.results.plot);
        check_parent_dir("--plot", options.results.plot);
    }
    // The checks of run, before and after the job.
    const parameter_report checked = check_parameter_file(parameter_file);
    refuse_or_warn(checked, options.force,
                   "solve: the job's parameters would not give a table to trust "
                   "(--force computes it all the same):",
                   "computed with --force: ");

    const solved_job job = solve_job(parameter_file);
    const table_report report = check_result_table(
        job.table, job.parameters.thickness,
        likely_nonfinite_cause(checked.problems, job.parameters.boundary_type,
                               table_origin::in_process));
    // The few digits of six decimals do not concern the full-precision exports.
    if (delivery.format == result_format::table) {
        for (const std::string& warning : report.decimal_warnings) warn(warning);
    }
    for (const std::string& warning : report.warnings) warn(warning);
    deliver_results(job.table, job.rows, &job.parameters, delivery);
    // A table of NaNs has no picture; the failure below says why.
    if (picture && report.failure.empty()) {
        plot_request plot;
        plot.rows = job.rows;
        plot.parameters = job.parameters;
        plot.units = delivery.units;
        plot.panels = options.results.panels;
        plot.full_precision = true;
        plot.format = *picture;
        draw_plot(plot, options.results.plot);
    }
    if (!report.failure.empty()) throw ctl_error(exit_failed, report.failure);
}

int sweep_command(const sweep_options& options, CLI::App* command) {
    const bool has_input = command->count("--input") > 0;
    const bool has_set = command->count("--set") > 0;
    if (has_input == has_set) {
        throw ctl_error(exit_usage,
                        has_input ? "sweep: give either --input FILE or --set NAME=VALUE ..., not both"
                                  : "sweep: give --input FILE or --set NAME=VALUE ... for the "
                                    "parameters that are not varied");
    }
    sweep_request request;
    request.varies = options.varies;
    request.fixed = has_input
                        ? parameter_values_of_file(read_whole_file(options.input, exit_usage))
                        : fixed_values_from_set(options.assignments, options.varies);
    request.workers = options.workers;
    if (!options.output.empty()) request.output = options.output;
    if (!options.tables.empty()) request.tables = options.tables;
    if (!options.plot.empty()) request.plot = options.plot;
    request.x = options.x;
    request.y = options.y;
    request.gnuplot = options.gnuplot;
    request.units = *unit_system_named(options.units);
    request.force = options.force;
    request.show_progress = ::isatty(STDERR_FILENO) == 1;
    return sweep(request);
}

void start_command(const start_options& options) {
    const std::filesystem::path dir = full_dir(options.dir);
    const std::filesystem::path solver =
        options.solver.empty() ? solver_beside_self() : std::filesystem::path(options.solver);
    const solver_identity started =
        start_solver(dir, solver, std::strtod(options.timeout.c_str(), nullptr),
                     lock_for(options.timeout, options.no_wait));
    std::printf("plate_solver started in %s (pid %ld)\n", dir.c_str(),
                static_cast<long>(started.pid));
}

void stop_command(const stop_options& options) {
    const std::filesystem::path dir = full_dir(options.dir);
    const stop_result stopped = stop_solver(dir, std::strtod(options.timeout.c_str(), nullptr),
                                            lock_for(options.timeout, options.no_wait));
    if (stopped.had_ended) {
        std::printf(
            "plate_solver in %s (pid %ld) had already ended before this stop; nothing to wait "
            "for\n",
            dir.c_str(), static_cast<long>(stopped.solver.pid));
    } else {
        std::printf("plate_solver in %s (pid %ld) has ended\n", dir.c_str(),
                    static_cast<long>(stopped.solver.pid));
    }
}

void reset_command(const reset_options& options) {
    const std::filesystem::path dir = full_dir(options.dir);
    reset_solver(dir, lock_for(options.timeout, options.no_wait));
}

void plot_command(const plot_options& options) {
    const std::optional<plot_format> format =
        options.format.empty() ? format_for_name(options.output)
                               : (options.format == "png" ? plot_format::png : plot_format::svg);
    if (!format) {
        throw ctl_error(exit_usage, "plot: cannot tell the format of " + options.output +
                                        ": name it .svg or .png, or give --format svg|png");
    }
    check_parent_dir("--output", options.output);
    plot_request request;
    request.format = *format;
    request.gnuplot = options.gnuplot;
    request.units = *unit_system_named(options.units);
    request.panels = options.panels;
    plot_table(options.table, options.output, request);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Runs jobs on a resident plate_solver through its flag file, or solves them in-process "
        "at full precision, one job or a whole parameter study; prints, exports (CSV, xlsx) and "
        "plots their results.",
        "plate_ctl"};
    app.set_version_flag("--version", std::string("plate_ctl ") + PLATE_CTL_VERSION);
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return "plate_ctl: " + std::string(error.what()) +
               "\nRun with --help for more information.\n";
    });
    app.footer(
        "Exit status: 0 done, 1 failed (a job that did not complete or gave NaN or inf, no "
        "answer in time, DIR in use), 2 bad usage or parameters refused.");

    run_options run;
    CLI::App* run_app = app.add_subcommand(
        "run", "Run one job: write IN_FM.txt and \"1\", wait for \"2\", print the table");
    add_dir_option(run_app, run.dir);
    run_app->add_option("--input", run.input, "Copy this parameter file as IN_FM.txt")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    run_app
        ->add_option("--set", run.assignments,
                     "Lay IN_FM.txt out from all nine parameters: load_type boundary_type "
                     "elastic_modulus poisson_ratio thickness load start_radius end_radius "
                     "interval_count")
        ->type_name("NAME=VALUE");
    add_result_options(run_app, run.results,
                       "table: the solver's table (with --output, its bytes as the solver wrote "
                       "them); csv or xlsx: the table's values, six decimals as the solver "
                       "printed them (solve gives full precision)");
    run_app
        ->add_option("--timeout", run.timeout,
                     "Seconds to wait in all: for DIR's lock, a job already in flight and the "
                     "solver's answer")
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();
    add_no_wait_flag(run_app, run.no_wait);
    run_app->add_flag("--force", run.force,
                      "Send parameters that the checks refuse (a zero thickness, equal radii...) "
                      "all the same");
    run_app->footer(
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
        "cell holds no number; --force sends them all the same.");

    solve_options solve;
    CLI::App* solve_app = app.add_subcommand(
        "solve",
        "Compute one job in this process with the solver's code, at full precision; no solver "
        "and none of its files");
    solve_app->add_option("--input", solve.input, "Read the parameters from this file")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    solve_app
        ->add_option("--set", solve.assignments,
                     "Give all nine parameters, as run --set takes them")
        ->type_name("NAME=VALUE");
    solve_app->add_flag("--force", solve.force,
                        "Compute the job even when the parameter check finds problems");
    add_result_options(solve_app, solve.results,
                       "table: the solver's table, byte for byte with --output; csv: every "
                       "value as the shortest decimal that reads back to the same double; "
                       "xlsx: a workbook with 16 significant digits");

    sweep_options sweep;
    CLI::App* sweep_app = app.add_subcommand(
        "sweep",
        "A parameter study: solve every case of the varied parameters on all CPUs, print a "
        "summary of each case's largest values, and draw a design chart");
    sweep_app->add_option("--input", sweep.input, "Read the fixed parameters from this file")
        ->type_name("FILE")
        ->check(CLI::ExistingFile.description(""));
    sweep_app
        ->add_option("--set", sweep.assignments,
                     "Give every parameter that is not varied, as run --set takes them")
        ->type_name("NAME=VALUE");
    sweep_app
        ->add_option("--vary", sweep.varies,
                     "Vary a parameter: START:STOP:COUNT (evenly spaced, both ends included), "
                     "START:STOP:COUNT:log (geometric) or V1,V2,...; several make every "
                     "combination, the first varying slowest")
        ->type_name("NAME=VALUES")
        ->required()
        ->take_all();
    sweep_app
        ->add_option("-j,--jobs", sweep.workers,
                     "Worker processes (default: the CPUs this process may use)")
        ->type_name("N")
        ->check(CLI::Range(1u, 4096u).description(""));
    sweep_app
        ->add_option("--output", sweep.output,
                     "Write the summary to FILE, .csv or .xlsx (default: CSV on standard output)")
        ->type_name("FILE");
    sweep_app
        ->add_option("--tables", sweep.tables,
                     "Also write each case's full-precision CSV table into DIR (made if missing)")
        ->type_name("DIR");
    sweep_app->add_option("--plot", sweep.plot, "Draw the design chart into FILE, .svg or .png")
        ->type_name("FILE");
    sweep_app->add_option("--x", sweep.x, "The chart's varied parameter (default: the first)")
        ->type_name("NAME");
    sweep_app
        ->add_option("--y", sweep.y,
                     "The chart's quantity, a summary column such as max_abs_sigma_r "
                     "(max_sigma_r will do)")
        ->type_name("QUANTITY");
    sweep_app->add_option("--gnuplot", sweep.gnuplot, "The gnuplot program to draw with")
        ->type_name("PATH")
        ->capture_default_str();
    sweep_app
        ->add_option("--units", sweep.units,
                     "The units that the summary's header and the chart name; labels only, the "
                     "values are not converted")
        ->type_name("N-mm|N-m|lbf-in|none")
        ->check(CLI::IsMember({"N-mm", "N-m", "lbf-in", "none"}).description(""))
        ->capture_default_str();
    sweep_app->add_flag("--force", sweep.force,
                        "Compute the study even when the check finds problems in some cases");
    sweep_app->footer(
        "Exit status: 0 every case computed with finite values, 1 failed (a case with NaN or inf, "
        "a file that could not be written), 2 bad usage or a study refused. Interrupted "
        "(Ctrl-C, SIGTERM, SIGHUP), it writes the summary of the cases finished and ends by "
        "that signal.");

    start_options start;
    CLI::App* start_app = app.add_subcommand(
        "start", "Start plate_solver in the background and wait until it answers");
    add_dir_option(start_app, start.dir);
    add_no_wait_flag(start_app, start.no_wait);
    start_app
        ->add_option("--solver", start.solver,
                     "The solver to start (default: the one beside plate_ctl)")
        ->type_name("PATH")
        ->check(CLI::ExistingFile.description(""));
    start_app->add_option("--timeout", start.timeout, "Seconds to wait for the solver's \"0\"")
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();

    stop_options stop;
    CLI::App* stop_app = app.add_subcommand(
        "stop", "Write \"Z\" and wait until the solver that start launched has ended");
    add_dir_option(stop_app, stop.dir);
    add_no_wait_flag(stop_app, stop.no_wait);
    stop_app->add_option("--timeout", stop.timeout, "Seconds to wait for the solver to end")
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();

    reset_options reset;
    CLI::App* reset_app =
        app.add_subcommand("reset", "Write \"3\", which the solver answers with \"0\"");
    add_dir_option(reset_app, reset.dir);
    reset_app
        ->add_option("--timeout", reset.timeout,
                     "Seconds to wait for another plate_ctl command working in DIR")
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();
    add_no_wait_flag(reset_app, reset.no_wait);

    std::string status_dir = ".";
    CLI::App* status_app = app.add_subcommand(
        "status", "Say whether a solver runs in DIR, what the flag holds, and the table's size "
                  "and age (status 0 when a solver runs)");
    add_dir_option(status_app, status_dir);

    plot_options plot;
    CLI::App* plot_app = app.add_subcommand(
        "plot", "Plot deflection, moment Mr and stress against radius from a result table");
    plot_app->add_option("TABLE", plot.table, "A result table (OUT_M.xls, or what run printed)")
        ->type_name("FILE")
        ->required()
        ->check(CLI::ExistingFile.description(""));
    plot_app->add_option("-o,--output", plot.output, "The picture to write: .svg or .png")
        ->type_name("FILE")
        ->required();
    plot_app->add_option("--format", plot.format, "The picture's format, whatever its name")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"svg", "png"}));
    plot_app
        ->add_option("--units", plot.units, "The units that the axes name (labels only)")
        ->type_name("N-mm|N-m|lbf-in|none")
        ->check(CLI::IsMember({"N-mm", "N-m", "lbf-in", "none"}).description(""))
        ->capture_default_str();
    plot_app->add_flag("--panels", plot.panels, "Add slope and pitch error panels");
    plot_app->add_option("--gnuplot", plot.gnuplot, "The gnuplot program to draw with")
        ->type_name("PATH")
        ->capture_default_str();

    // CLI11 would only say that a command is required; name the word instead.
    if (argc > 1 && argv[1][0] != '-' &&
        app.get_subcommands([&](const CLI::App* command) { return command->check_name(argv[1]); })
            .empty()) {
        std::fprintf(stderr,
                     "plate_ctl: unknown command '%s' (commands: run, solve, sweep, start, stop, "
                     "reset, status, plot)\n"
                     "Run with --help for more information.\n",
                     argv[1]);
        return exit_usage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, std::cout, std::cerr);
        return status == 0 ? exit_ok : exit_usage;
    }

    try {
        if (run_app->parsed()) run_command(run, run_app);
        if (solve_app->parsed()) solve_command(solve, solve_app);
        if (sweep_app->parsed()) return sweep_command(sweep, sweep_app);
        if (start_app->parsed()) start_command(start);
        if (stop_app->parsed()) stop_command(stop);
        if (reset_app->parsed()) reset_command(reset);
        if (status_app->parsed()) return print_status(full_dir(status_dir)) ? exit_ok : exit_failed;
        if (plot_app->parsed()) plot_command(plot);
    } catch (const interrupted& stop) {
        // The lock and every file are let go by now; end as the signal would have.
        std::fflush(stdout);
        std::fprintf(stderr, "\nplate_ctl: %s\n", stop.what());
        end_by_signal(stop.signal_number());
    } catch (const ctl_error& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "plate_ctl: %s\n", error.what());
        return error.status();
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "plate_ctl: %s\n", error.what());
        return exit_failed;
    }
    return exit_ok;
}
