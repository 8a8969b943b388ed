// plate_ctl: drives a resident plate_solver from a shell. It starts and stops
// the solver, runs a job through the flag file and prints its table, and plots
// a table with gnuplot.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ctl_error.h"
#include "deliver_results.h"
#include "file_io.h"
#include "parameter_check.h"
#include "parameter_layout.h"
#include "plot_table.h"
#include "run_job.h"
#include "solve_job.h"
#include "solver_control.h"
#include "sweep_command.h"
#include "sweep_study.h"
#include "units.h"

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

// A file that is to be written needs an existing directory to go in.
void check_output_dir(const std::string& option, const std::filesystem::path& file) {
    const std::filesystem::path parent = file.parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent)) {
        throw ctl_error(exit_usage, option + ": directory does not exist: " + parent.string());
    }
}

void add_dir_option(CLI::App* command, std::string& dir) {
    command->add_option("--dir", dir, "The solver's working directory")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""))
        ->capture_default_str();
}

// The results' form, shared by run and solve.
struct result_options {
    std::string format = "table";
    std::string output;
    std::string units = "N-mm";
};

struct run_options {
    std::string dir = ".";
    std::string input;
    std::vector<std::string> assignments;
    result_options results;
    std::string timeout = "30";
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
};

struct stop_options {
    std::string dir = ".";
    std::string timeout = "30";
};

struct plot_options {
    std::string table;
    std::string output;
    std::string format;
    std::string gnuplot = "gnuplot";
};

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
        check_output_dir("--output", options.output);
        delivery.output = options.output;
    } else if (delivery.format == result_format::xlsx) {
        throw ctl_error(exit_usage, "--format xlsx needs --output FILE");
    }
    return delivery;
}

void add_result_options(CLI::App* command, result_options& options, const char* format_help) {
    command->add_option("--format", options.format, format_help)
        ->type_name("table|csv|xlsx")
        ->check(CLI::IsMember({"table", "csv", "xlsx"}))
        ->capture_default_str();
    command
        ->add_option("--output", options.output,
                     "Write the results to FILE instead of standard output (needed for xlsx)")
        ->type_name("FILE");
    command
        ->add_option("--units", options.units,
                     "The units that headers, sheets and plots name; labels only, the values are "
                     "not converted")
        ->type_name("N-mm|N-m|lbf-in|none")
        ->check(CLI::IsMember({"N-mm", "N-m", "lbf-in", "none"}))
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
    const std::string table = run_job(request);

    // The exports carry the values of the table as the solver printed them.
    std::vector<table_row> rows;
    job_parameters parameters;
    if (delivery.format != result_format::table) {
        rows = parse_table(table, "the solver's table", false);
        parameters = read_job_parameters(request.parameter_file);
    }
    deliver_results(table, rows, &parameters, delivery);
}

void solve_command(const solve_options& options, CLI::App* command) {
    const std::string parameter_file =
        parameter_file_of("solve", command, options.input, options.assignments);
    const result_delivery delivery = delivery_of(options.results);
    const parameter_report report = check_parameter_file(parameter_file);
    for (const std::string& warning : report.warnings) {
        std::fprintf(stderr, "plate_ctl: warning: %s\n", warning.c_str());
    }
    if (!report.problems.empty() && !options.force) {
        std::string message = "solve: these parameters would spoil the job (--force computes it "
                              "all the same):";
        for (const std::string& problem : report.problems) message += "\n  " + problem;
        throw ctl_error(exit_usage, message);
    }

    const solved_job job = solve_job(parameter_file);
    // Thin-plate theory holds for deflections small against the thickness.
    double largest = 0;
    for (const table_row& row : job.rows) largest = std::fmax(largest, std::fabs(row.deflection));
    if (largest > job.parameters.thickness * 0.5) {
        std::fprintf(stderr,
                     "plate_ctl: warning: the largest deflection, %g, is above half the "
                     "thickness, %g: beyond what thin-plate theory describes\n",
                     largest, job.parameters.thickness);
    }
    deliver_results(job.table, job.rows, &job.parameters, delivery);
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
        start_solver(dir, solver, std::strtod(options.timeout.c_str(), nullptr));
    std::printf("plate_solver started in %s (pid %ld)\n", dir.c_str(),
                static_cast<long>(started.pid));
}

void stop_command(const stop_options& options) {
    const std::filesystem::path dir = full_dir(options.dir);
    const solver_identity stopped = stop_solver(dir, std::strtod(options.timeout.c_str(), nullptr));
    std::printf("plate_solver in %s (pid %ld) has ended\n", dir.c_str(),
                static_cast<long>(stopped.pid));
}

void plot_command(const plot_options& options) {
    const std::optional<plot_format> format =
        options.format.empty() ? format_for_name(options.output)
                               : (options.format == "png" ? plot_format::png : plot_format::svg);
    if (!format) {
        throw ctl_error(exit_usage, "plot: cannot tell the format of " + options.output +
                                        ": name it .svg or .png, or give --format svg|png");
    }
    check_output_dir("--output", options.output);
    plot_table(options.table, options.output, *format, options.gnuplot);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Runs jobs on a resident plate_solver through its flag file, prints their result "
        "tables and plots them.",
        "plate_ctl"};
    app.set_version_flag("--version", std::string("plate_ctl ") + PLATE_CTL_VERSION);
    app.require_subcommand(1);
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return "plate_ctl: " + std::string(error.what()) +
               "\nRun with --help for more information.\n";
    });
    app.footer(
        "Exit status: 0 done, 1 failed (a job that did not complete, no answer in time), "
        "2 bad usage.");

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
    run_app->add_option("--timeout", run.timeout, "Seconds to wait for the solver's answer")
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();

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
        ->type_name("NAME=SPEC")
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
        ->check(CLI::IsMember({"N-mm", "N-m", "lbf-in", "none"}))
        ->capture_default_str();
    sweep_app->add_flag("--force", sweep.force,
                        "Compute the study even when the check finds problems in some cases");

    start_options start;
    CLI::App* start_app = app.add_subcommand(
        "start", "Start plate_solver in the background and wait until it answers");
    add_dir_option(start_app, start.dir);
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
    stop_app->add_option("--timeout", stop.timeout, "Seconds to wait for the solver to end")
        ->type_name("SECONDS")
        ->check(positive_seconds)
        ->capture_default_str();

    std::string reset_dir = ".";
    CLI::App* reset_app =
        app.add_subcommand("reset", "Write \"3\", which the solver answers with \"0\"");
    add_dir_option(reset_app, reset_dir);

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
    plot_app->add_option("--gnuplot", plot.gnuplot, "The gnuplot program to draw with")
        ->type_name("PATH")
        ->capture_default_str();

    // CLI11 would only say that a command is required; name the word instead.
    if (argc > 1 && argv[1][0] != '-' &&
        app.get_subcommands([&](const CLI::App* command) { return command->check_name(argv[1]); })
            .empty()) {
        std::fprintf(stderr,
                     "plate_ctl: unknown command '%s' (commands: run, solve, sweep, start, stop, reset, plot)\n"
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
        if (reset_app->parsed()) reset_solver(full_dir(reset_dir));
        if (plot_app->parsed()) plot_command(plot);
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
