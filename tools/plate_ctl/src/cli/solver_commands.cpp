// plate_ctl start, stop, reset and status: the resident solver's life in DIR.
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/options.h"
#include "resident/solver_control.h"
#include "sys/ctl_error.h"

namespace plate_ctl {

namespace {

struct start_options {
    std::string dir = ".";
    std::string solver;
    double timeout = 10;
    bool no_wait = false;
};

// stop and reset: a directory and how long to wait.
struct dir_options {
    std::string dir = ".";
    double timeout = 30;
    bool no_wait = false;
};

int start(const start_options& options, const command_context& context) {
    const std::filesystem::path dir = full_dir(options.dir);
    const std::filesystem::path solver =
        options.solver.empty() ? solver_beside_self() : std::filesystem::path(options.solver);
    const solver_identity started =
        start_solver(dir, solver, options.timeout,
                     lock_for(options.timeout, options.no_wait, context.stderr_is_terminal));
    std::printf("plate_solver started in %s (pid %ld)\n", dir.c_str(),
                static_cast<long>(started.pid));
    return exit_ok;
}

int stop(const dir_options& options, const command_context& context) {
    const std::filesystem::path dir = full_dir(options.dir);
    const stop_result stopped =
        stop_solver(dir, options.timeout,
                    lock_for(options.timeout, options.no_wait, context.stderr_is_terminal));
    if (!stopped.started_by_plate_ctl) {
        std::printf(
            "plate_solver in %s (%s, found by its lock, not started by plate_ctl) has "
            "ended\n",
            dir.c_str(),
            stopped.solver.pid > 0 ? ("pid " + std::to_string(stopped.solver.pid)).c_str()
                                   : "pid not recorded");
    } else if (stopped.had_ended) {
        std::printf(
            "plate_solver in %s (pid %ld) had already ended before this stop; nothing to wait "
            "for\n",
            dir.c_str(), static_cast<long>(stopped.solver.pid));
    } else {
        std::printf("plate_solver in %s (pid %ld) has ended\n", dir.c_str(),
                    static_cast<long>(stopped.solver.pid));
    }
    return exit_ok;
}

int reset(const dir_options& options, const command_context& context) {
    reset_solver(full_dir(options.dir),
                 lock_for(options.timeout, options.no_wait, context.stderr_is_terminal));
    return exit_ok;
}

}  // namespace

command_runner declare_start(CLI::App& command) {
    auto options = std::make_shared<start_options>();
    add_dir_option(command, options->dir);
    add_no_wait_flag(command, options->no_wait);
    command
        .add_option("--solver", options->solver,
                    "The solver to start (default: the one beside plate_ctl)")
        ->type_name("PATH")
        ->check(CLI::ExistingFile.description(""));
    add_timeout_option(command, options->timeout, "Seconds to wait for the solver's \"0\"");
    return [options](const command_context& context) { return start(*options, context); };
}

command_runner declare_stop(CLI::App& command) {
    auto options = std::make_shared<dir_options>();
    add_dir_option(command, options->dir);
    add_no_wait_flag(command, options->no_wait);
    add_timeout_option(command, options->timeout, "Seconds to wait for the solver to end");
    return [options](const command_context& context) { return stop(*options, context); };
}

command_runner declare_reset(CLI::App& command) {
    auto options = std::make_shared<dir_options>();
    add_dir_option(command, options->dir);
    add_timeout_option(command, options->timeout,
                       "Seconds to wait for another plate_ctl command working in DIR");
    add_no_wait_flag(command, options->no_wait);
    return [options](const command_context& context) { return reset(*options, context); };
}

command_runner declare_status(CLI::App& command) {
    auto dir = std::make_shared<std::string>(".");
    add_dir_option(command, *dir);
    return [dir](const command_context&) {
        return print_status(full_dir(*dir)) ? exit_ok : exit_failed;
    };
}

}  // namespace plate_ctl
