// plate_ctl start, stop, reset and status: the resident solver's life in DIR,
// and what status prints of it.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "engine/quoted_text.h"
#include "engine/table_verify.h"
#include "engine_names.h"
#include "resident/dir_lock.h"
#include "resident/flag_file.h"
#include "resident/solver_control.h"
#include "resident/solver_lock.h"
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
    } else if (stopped.elsewhere) {
        std::printf(
            "plate_solver in %s: %s named pid %ld, which runs, but not in %s (it holds no %s "
            "there); nothing to stop here\n",
            dir.c_str(), pid_file_name, static_cast<long>(stopped.solver.pid), dir.c_str(),
            solver_lock_file_name);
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

std::string pid_text(pid_t pid) { return "pid " + std::to_string(pid); }

std::string lock_pid_text(const solver_lock_reading& lock) {
    return lock.pid ? pid_text(*lock.pid) : std::string("pid not recorded");
}

// "3.1 s", or nothing when the age cannot be told.
std::string age_text(const std::optional<double>& age) {
    if (!age) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", *age < 0 ? 0.0 : *age);
    return text;
}

void print_solver(const directory_status& status) {
    const std::optional<solver_identity>& known = status.recorded;
    if (status.recorded_runs) {
        std::printf("solver:    runs (%s)\n", pid_text(known->pid).c_str());
    } else if (status.lock_shows_another()) {
        std::printf(
            "solver:    runs (%s), not started by plate_ctl: it holds %s%s\n",
            lock_pid_text(status.solver_lock).c_str(), solver_lock_file_name,
            known ? (" (the solver started by plate_ctl, " + pid_text(known->pid) + ", has ended)")
                        .c_str()
                  : "");
    } else if (known && status.recorded_elsewhere) {
        std::printf("solver:    none: %s names %s, which runs, but not in this directory (it "
                    "holds no %s here: a copy of another solver's directory?)\n",
                    pid_file_name, pid_text(known->pid).c_str(), solver_lock_file_name);
    } else if (known) {
        std::printf("solver:    none: the solver started by plate_ctl (%s) has ended\n",
                    pid_text(known->pid).c_str());
    } else {
        std::printf("solver:    none started by plate_ctl (no %s)\n", pid_file_name);
    }
    if (status.recorded_runs && status.lock_shows_another()) {
        std::printf("solver:    and another solver (%s), not started by plate_ctl, holds %s\n",
                    lock_pid_text(status.solver_lock).c_str(), solver_lock_file_name);
    }
}

const char* request_text(flag_request request) {
    switch (request) {
        case flag_request::empty: return "empty (no request)";
        case flag_request::idle: return "idle";
        case flag_request::job_in_flight: return "job in flight";
        case flag_request::unanswered:
            return "no solver runs: the flag still reads 1, the request was not answered";
        case flag_request::done: return "done: the solver answered the job";
        case flag_request::reset: return "reset requested";
        case flag_request::reset_unanswered:
            return "reset requested, but no solver runs to answer it";
        case flag_request::stop: return "stop requested";
        default: return "other (no request)";
    }
}

void print_flag(const directory_status& status) {
    if (!status.flag_error.empty()) std::printf("flag:      %s\n", status.flag_error.c_str());
    if (!status.flag) {
        std::printf("flag:      no flag.txt\n");
        return;
    }
    const std::string& flag = *status.flag;
    const std::string shown = flag.size() > 16 ? flag.substr(0, 16) : flag;
    std::printf("flag:      %s %s, written %s ago\n", quote_bytes(shown).c_str(),
                request_text(status.request), age_text(status.flag_age).c_str());
}

// The table's structural check against the job in IN_FM.txt, in words.
std::string table_check_text(const directory_status& status) {
    switch (status.check) {
        case table_check::in_flight: return "being written by the job in flight, so not checked";
        case table_check::unreadable: return "not checked: " + status.check_error;
        case table_check::gone: return "not checked: it cannot be read";
        case table_check::no_parameters: return "not checked: no IN_FM.txt to check it against";
        case table_check::faulty:
            return "not the whole, well-formed table of the job in IN_FM.txt: " +
                   describe(*status.fault);
        default:
            return "whole and well-formed for the job in IN_FM.txt (" +
                   std::to_string(status.interval_count) +
                   " intervals; structure checked, values not)";
    }
}

void print_table(const directory_status& status) {
    if (status.table_regular) {
        std::printf("table:     OUT_M.xls, %lld bytes, written %s ago; %s\n",
                    static_cast<long long>(status.table_bytes), age_text(status.table_age).c_str(),
                    table_check_text(status).c_str());
    } else if (status.table_present) {
        std::printf("table:     OUT_M.xls is no regular file (a directory?)\n");
    } else {
        std::printf("table:     no OUT_M.xls\n");
    }
}

void print_lock(const std::filesystem::path& dir, const dir_lock_reading& lock) {
    if (!lock.not_regular.empty()) {
        std::printf("lock:      none can be taken: %s is %s, not a regular file\n",
                    (dir / lock_file_name).c_str(), lock.not_regular.c_str());
    } else {
        std::printf("lock:      %s\n", lock.holder ? ("held by " + *lock.holder).c_str() : "free");
    }
}

// The solver, the flag in the light of whether a solver runs, the table with
// its structural check, and the lock, one line each; status 0 when a solver
// runs there.
int show_status(const std::filesystem::path& dir) {
    const directory_status facts = read_directory_status(dir);
    std::printf("directory: %s\n", dir.c_str());
    print_solver(facts);
    print_flag(facts);
    print_table(facts);
    print_lock(dir, facts.dir_lock);
    return facts.solver_runs() ? exit_ok : exit_failed;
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
        return show_status(full_dir(*dir));
    };
}

}  // namespace plate_ctl
