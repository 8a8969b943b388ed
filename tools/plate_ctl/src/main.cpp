// plate_ctl: drives a resident plate_solver from a shell. It starts and stops
// the solver, runs a job through the flag file and prints its table, solves a
// job in-process with the solver's code, exports results as CSV or a
// workbook, and plots them with gnuplot. This file is the application: the
// commands come from the command table, and every error becomes its status.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "sys/ctl_error.h"
#include "sys/interrupt.h"

#ifndef PLATE_CTL_VERSION
#define PLATE_CTL_VERSION "0"
#endif

namespace {

using namespace plate_ctl;

struct declared_command {
    const command_entry* entry;
    CLI::App* app;
    command_runner run;
};

int run_parsed(const declared_command& command) {
    command_context context;
    context.stderr_is_terminal = ::isatty(STDERR_FILENO) == 1;
    context.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
    if (command.entry->flags & catches_interrupts) catch_interrupts();
    const int status = command.run(context);
    // A signal noted while the command finished its work (its files are whole
    // or removed by now) ends plate_ctl as the signal would have.
    let_interrupts_end_the_process();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        throw ctl_error(exit_failed, "cannot write to standard output");
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit fails with EFBIG instead of ending
    // plate_ctl, so that its temporary file is removed.
    std::signal(SIGXFSZ, SIG_IGN);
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
        "Exit status: 0 done, 1 failed (a job that did not complete, a table that failed its "
        "verification or gave NaN or inf, no answer in time, DIR in use), 2 bad usage or "
        "parameters refused.");

    std::vector<declared_command> commands;
    for (const command_entry& entry : command_table()) {
        CLI::App* command = app.add_subcommand(entry.name, entry.help);
        commands.push_back({&entry, command, entry.declare(*command)});
    }

    // CLI11 would only say that a command is required; name the word instead.
    if (argc > 1 && argv[1][0] != '-' &&
        app.get_subcommands([&](const CLI::App* command) { return command->check_name(argv[1]); })
            .empty()) {
        std::fprintf(stderr,
                     "plate_ctl: unknown command '%s' (commands: %s)\n"
                     "Run with --help for more information.\n",
                     argv[1], command_names().c_str());
        return exit_usage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, std::cout, std::cerr);
        return status == 0 ? exit_ok : exit_usage;
    }

    try {
        for (const declared_command& command : commands) {
            if (command.app->parsed()) return run_parsed(command);
        }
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
