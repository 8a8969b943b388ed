#include "engine/quoted_text.h"
#include "resident/solver_control.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "engine/solve_job.h"
#include "engine/table_verify.h"
#include "engine_names.h"
#include "resident/flag_file.h"
#include "resident/solver_lock.h"
#include "sys/atomic_file.h"
#include "sys/child_process.h"
#include "sys/ctl_error.h"
#include "sys/deadline.h"
#include "sys/file_io.h"
#include "sys/host_facts.h"

namespace plate_ctl {

namespace {

void write_pid_file(const std::filesystem::path& dir, const solver_identity& solver) {
    // Whole or not at all, so a reader never sees half of it.
    write_file_atomically(dir / pid_file_name,
                          std::to_string(solver.pid) + " " + std::to_string(solver.start_time) + "\n");
}

void remove_pid_file(const std::filesystem::path& dir) {
    try {
        remove_file_if_present(dir / pid_file_name);
    } catch (const ctl_error&) {
        // A pid file left behind names an ended process, which reads as stale.
    }
}

// Ends a solver that did not come up, so that a failed start leaves nothing.
void end_solver(const solver_identity& solver) {
    if (!process_running(solver.pid, solver.start_time)) return;
    ::kill(solver.pid, SIGTERM);
    const auto deadline = deadline_after(2.0);
    while (process_running(solver.pid, solver.start_time) && clock_type::now() < deadline) {
        std::this_thread::sleep_for(poll_period);
    }
    if (process_running(solver.pid, solver.start_time)) ::kill(solver.pid, SIGKILL);
}

std::string pid_text(const solver_identity& solver) { return "pid " + std::to_string(solver.pid); }

std::string lock_pid_text(const solver_lock_reading& lock) {
    return lock.pid ? "pid " + std::to_string(*lock.pid) : std::string("pid not recorded");
}

bool lock_held(const std::filesystem::path& dir) {
    return read_solver_lock(dir).status == solver_lock_status::held;
}

// The solver's standard error while it starts, for the message of a start
// that fails: the solver prints one line there when it refuses to run, and
// nothing else. A file of no name, so that the solver, which keeps it open
// for its life, keeps no file system busy and has no pipe that could break;
// where none can be made, the solver's words go to /dev/null.
class solver_words {
public:
    solver_words() : fd_(anonymous_file("plate_solver start")) {}
    ~solver_words() {
        if (fd_ >= 0) ::close(fd_);
    }
    solver_words(const solver_words&) = delete;
    solver_words& operator=(const solver_words&) = delete;

    int descriptor() const { return fd_; }

    // ": it said \"...\"", or "" when it said nothing.
    std::string said() const {
        if (fd_ < 0) return "";
        std::string bytes(1024, '\0');
        const ssize_t got =
            retry_on_eintr([&] { return ::pread(fd_, bytes.data(), bytes.size(), 0); });
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
        if (bytes.empty()) return "";
        return ": it said " + quote_bytes(bytes);
    }

private:
    int fd_;
};

// Signals that would end plate_ctl between the solver's launch and its
// record in the pid file wait until it is recorded; then they act.
class signals_held {
public:
    signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~signals_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

std::optional<solver_identity> read_pid_file(const std::filesystem::path& dir) {
    const std::optional<std::string> text = read_file_if_present(dir / pid_file_name);
    if (!text) return std::nullopt;
    std::istringstream fields(*text);
    long long pid = 0;
    unsigned long long start_time = 0;
    if (!(fields >> pid >> start_time) || pid <= 0 || pid > 0x7fffffff) return std::nullopt;
    return solver_identity{static_cast<pid_t>(pid), start_time};
}

recorded_state recorded_solver_state(const std::filesystem::path& dir,
                                     const solver_identity& solver) {
    if (!process_running(solver.pid, solver.start_time)) return recorded_state::ended;
    const solver_lock_reading lock = read_solver_lock(dir);
    // The lock names the solver of this directory.
    if (lock.status == solver_lock_status::held && lock.pid) {
        return *lock.pid == solver.pid ? recorded_state::runs : recorded_state::elsewhere;
    }
    // No lock names it (none can be had, or it is not yet written): the
    // solver works where its working directory is.
    if (const std::optional<bool> here = process_works_in(solver.pid, dir)) {
        return *here ? recorded_state::runs : recorded_state::elsewhere;
    }
    // Neither tells: a lock that nobody holds shows no solver here.
    return lock.status == solver_lock_status::free ? recorded_state::elsewhere
                                                   : recorded_state::runs;
}

std::string recorded_solver_gone(const std::filesystem::path& dir, const solver_identity& solver,
                                 recorded_state state) {
    if (state != recorded_state::elsewhere) {
        return "the solver in " + dir.string() + " (pid " + std::to_string(solver.pid) +
               ") has ended";
    }
    return "no solver runs in " + dir.string() + ": its " + pid_file_name + " names pid " +
           std::to_string(solver.pid) + ", which runs elsewhere and holds no " +
           solver_lock_file_name + " in " + dir.string() +
           " (a copy of another solver's directory?)";
}

std::filesystem::path solver_beside_self() {
    const std::optional<std::filesystem::path> self = executable_path();
    if (!self) {
        throw ctl_error(exit_failed,
                        "cannot tell where plate_ctl is installed to find plate_solver beside it; "
                        "name it with --solver PATH");
    }
    return self->parent_path() / "plate_solver";
}

namespace {

// Starts the solver detached in `dir`, its standard error on `words`, and
// records it in the pid file; an interrupt cannot come between the two.
solver_identity launch_solver(const std::filesystem::path& dir,
                              const std::filesystem::path& solver, const solver_words& words) {
    spawn_request request;
    request.argv = {std::filesystem::absolute(solver).string()};
    request.cwd = dir;
    request.detached = true;
    request.error_fd = words.descriptor();
    // From the launch to the record, an interrupt cannot leave a solver
    // that nothing names.
    const signals_held held_signals;
    const pid_t pid = spawn(request);
    const solver_identity started{pid, process_start_time(pid)};
    try {
        write_pid_file(dir, started);
    } catch (const ctl_error&) {
        end_solver(started);
        throw;
    }
    return started;
}

// Waits for the answer of the solver just started: its own "0", with the
// solver's lock held under its own pid, or where no lock can be had. A "0"
// beside a lock that another process holds is another solver's, which took
// the lock after start looked at it (or one that names no pid yet): this one
// is about to refuse, and is waited for. Throws a failure, the solver ended
// and its record removed, when it refuses, ends or does not answer in time.
void await_own_answer(const std::filesystem::path& dir, const std::filesystem::path& solver,
                      const solver_identity& started, const solver_words& words,
                      double timeout_seconds) {
    const std::string named = "the solver " + solver.string() + " (" + pid_text(started) + ")";
    const auto deadline = deadline_after(timeout_seconds);
    for (;;) {
        const bool running = process_running(started.pid, started.start_time);
        const bool answered = flag_code(dir) == '0';
        const solver_lock_reading holder = read_solver_lock(dir);
        const bool held_by_us =
            holder.status == solver_lock_status::held && holder.pid == started.pid;
        const bool another_holds = holder.status == solver_lock_status::held && !held_by_us;
        if (running && answered && !another_holds) return;
        if (!running) {
            remove_pid_file(dir);
            if (another_holds) {
                throw ctl_error(exit_failed,
                                named + " refused to run in " + dir.string() +
                                    ": another solver (" + lock_pid_text(holder) + ") holds " +
                                    solver_lock_file_name + " there" + words.said() +
                                    "; stop it first with: plate_ctl stop --dir " + dir.string());
            }
            const std::string said = words.said();
            throw ctl_error(exit_failed, named + " ended before it answered in " + dir.string() +
                                             (said.empty() ? "; " + describe_flag(dir) : said));
        }
        if (clock_type::now() >= deadline) {
            end_solver(started);
            remove_pid_file(dir);
            if (another_holds) {
                throw ctl_error(exit_failed, named + " did not take " + solver_lock_file_name +
                                                 " in " + dir.string() + " within " +
                                                 seconds_text(timeout_seconds) +
                                                 ": another solver (" + lock_pid_text(holder) +
                                                 ") holds it; this one has been ended; stop that "
                                                 "one first with: plate_ctl stop --dir " +
                                                 dir.string());
            }
            throw ctl_error(exit_failed, "the solver started in " + dir.string() + " (" +
                                             pid_text(started) + ") did not write \"0\" within " +
                                             seconds_text(timeout_seconds) + "; " +
                                             describe_flag(dir) + "; it has been ended");
        }
        std::this_thread::sleep_for(poll_period);
    }
}

}  // namespace

solver_identity start_solver(const std::filesystem::path& dir, const std::filesystem::path& solver,
                             double timeout_seconds, const lock_wait& lock) {
    const dir_lock held(dir, "start", lock);
    if (const auto known = read_pid_file(dir)) {
        if (recorded_solver_state(dir, *known) == recorded_state::runs) {
            throw ctl_error(exit_failed, "a solver started by plate_ctl already runs in " +
                                             dir.string() + " (" + pid_text(*known) +
                                             "); stop it first with: plate_ctl stop --dir " +
                                             dir.string());
        }
    }
    // Whoever started it, a solver that holds the lock owns the directory.
    const solver_lock_reading lock_now = read_solver_lock(dir);
    if (lock_now.status == solver_lock_status::held) {
        throw ctl_error(exit_failed, "a solver already runs in " + dir.string() + " (" +
                                         lock_pid_text(lock_now) + ", which holds " +
                                         solver_lock_file_name +
                                         ", not started by plate_ctl); a second one would spoil "
                                         "its tables; stop it first with: plate_ctl stop --dir " +
                                         dir.string());
    }
    if (::access(solver.c_str(), X_OK) != 0) {
        throw system_failure(
            "cannot run the solver " + solver.string() + " (name another with --solver PATH)",
            errno);
    }

    // The solver answers its start with "0"; an old "0" must not pass for it.
    remove_file_if_present(dir / "flag.txt");

    // What the solver says when it refuses to run (its one line on standard
    // error) is kept for the message.
    const solver_words words;
    const solver_identity started = launch_solver(dir, solver, words);
    await_own_answer(dir, solver, started, words, timeout_seconds);
    return started;
}

stop_result stop_solver(const std::filesystem::path& dir, double timeout_seconds,
                        const lock_wait& lock) {
    const auto deadline = deadline_after(timeout_seconds);
    const dir_lock held(dir, "stop", lock);
    const std::optional<solver_identity> known = read_pid_file(dir);
    const recorded_state known_state =
        known ? recorded_solver_state(dir, *known) : recorded_state::ended;
    const bool known_runs = known_state == recorded_state::runs;
    const solver_lock_reading lock_now = read_solver_lock(dir);
    write_flag_code(dir, 'Z');
    if (!known_runs && lock_now.status == solver_lock_status::held) {
        // A solver that plate_ctl did not start, or whose record was lost: its
        // lock shows it, and lets go when it ends.
        remove_pid_file(dir);
        const solver_identity holder{lock_now.pid.value_or(0), 0};
        while (lock_held(dir)) {
            if (clock_type::now() >= deadline) {
                throw ctl_error(exit_failed, "the solver in " + dir.string() + " (" +
                                                 lock_pid_text(lock_now) + ") still runs " +
                                                 seconds_text(timeout_seconds) + " after \"Z\"; " +
                                                 describe_flag(dir));
            }
            try {
                const std::optional<char> code = flag_code(dir);
                if (code && *code != 'Z') write_flag_code(dir, 'Z');
            } catch (const ctl_error&) {
            }
            std::this_thread::sleep_for(poll_period);
        }
        return {holder, false, false};
    }
    if (!known) {
        throw ctl_error(exit_failed, "wrote \"Z\" in " + dir.string() +
                                         ", but no solver started by plate_ctl is known there "
                                         "(no readable " +
                                         std::string(pid_file_name) +
                                         "), so there is nothing to wait for");
    }
    if (!known_runs) {
        // Stale here: the process has ended, or is no solver of DIR.
        remove_pid_file(dir);
        return {*known, true, true, known_state == recorded_state::elsewhere};
    }

    while (process_running(known->pid, known->start_time)) {
        if (clock_type::now() >= deadline) {
            throw ctl_error(exit_failed, "the solver in " + dir.string() + " (" + pid_text(*known) +
                                             ") still runs " + seconds_text(timeout_seconds) +
                                             " after \"Z\"; " + describe_flag(dir));
        }
        // A job that was running answers "2" over the "Z"; ask again.
        try {
            const std::optional<char> code = flag_code(dir);
            if (code && *code != 'Z') write_flag_code(dir, 'Z');
        } catch (const ctl_error&) {
            // The flag is held at this instant; the next pass tries again.
        }
        std::this_thread::sleep_for(poll_period);
    }
    remove_pid_file(dir);
    return {*known, false, true};
}

void reset_solver(const std::filesystem::path& dir, const lock_wait& lock) {
    const dir_lock held(dir, "reset", lock);
    const std::optional<solver_identity> known = read_pid_file(dir);
    const recorded_state known_state =
        known ? recorded_solver_state(dir, *known) : recorded_state::ended;
    write_flag_code(dir, '3');
    // A solver that holds the lock answers it, whoever started it.
    if (known_state != recorded_state::runs && lock_held(dir)) return;
    if (!known) {
        throw ctl_error(exit_failed, "wrote \"3\" in " + dir.string() +
                                         ", but no solver started by plate_ctl is known there "
                                         "(no readable " +
                                         std::string(pid_file_name) + "), so none may answer it");
    }
    if (known_state != recorded_state::runs) {
        throw ctl_error(exit_failed, "wrote \"3\" in " + dir.string() + ", but " +
                                         recorded_solver_gone(dir, *known, known_state) +
                                         ", so none will answer it; start one with: "
                                         "plate_ctl start --dir " +
                                         dir.string());
    }
}

namespace {

flag_request request_of(const std::string& flag, bool solver_runs) {
    if (flag.empty()) return flag_request::empty;
    switch (flag[0]) {
        case '0': return flag_request::idle;
        case '1': return solver_runs ? flag_request::job_in_flight : flag_request::unanswered;
        case '2': return flag_request::done;
        case '3': return solver_runs ? flag_request::reset : flag_request::reset_unanswered;
        case 'Z': return flag_request::stop;
        default: return flag_request::other;
    }
}

void read_flag_facts(const std::filesystem::path& dir, const wall_time& now,
                     directory_status& status) {
    try {
        status.flag = read_flag_bytes(dir);
    } catch (const ctl_error& error) {
        status.flag_error = error.what();
    }
    if (!status.flag) return;
    status.request = request_of(*status.flag, status.solver_runs());
    status.flag_age = file_age_seconds(dir / "flag.txt", now);
}

// The table's structural check against the job in IN_FM.txt.
void check_table(const std::filesystem::path& dir, directory_status& status) {
    if (status.request == flag_request::job_in_flight) {
        status.check = table_check::in_flight;
        return;
    }
    std::optional<std::string> parameters, table;
    try {
        parameters = read_file_if_present(dir / "IN_FM.txt");
        table = read_file_if_present(dir / "OUT_M.xls");
    } catch (const ctl_error& error) {
        status.check = table_check::unreadable;
        status.check_error = error.what();
        return;
    }
    if (!table) {
        status.check = table_check::gone;
        return;
    }
    if (!parameters) {
        status.check = table_check::no_parameters;
        return;
    }
    const job_parameters job = read_job_parameters(*parameters);
    status.fault = check_table_structure(*table, job);
    status.check = status.fault ? table_check::faulty : table_check::whole;
    status.interval_count = job.interval_count;
}

void read_table_facts(const std::filesystem::path& dir, const wall_time& now,
                      directory_status& status) {
    const std::filesystem::path table_file = dir / "OUT_M.xls";
    std::error_code error;
    const std::filesystem::file_status file = std::filesystem::status(table_file, error);
    status.table_present = !error && std::filesystem::exists(file);
    status.table_regular = status.table_present && std::filesystem::is_regular_file(file);
    if (!status.table_regular) return;
    status.table_bytes = std::filesystem::file_size(table_file, error);
    if (error) status.table_bytes = 0;
    status.table_age = file_age_seconds(table_file, now);
    check_table(dir, status);
}

}  // namespace

directory_status read_directory_status(const std::filesystem::path& dir) {
    directory_status status;
    // One reading of the clock for every age: files written at one moment
    // show one age, however long the readings between them take.
    const wall_time now = wall_clock_now();
    status.recorded = read_pid_file(dir);
    const recorded_state state = status.recorded ? recorded_solver_state(dir, *status.recorded)
                                                 : recorded_state::ended;
    status.recorded_runs = state == recorded_state::runs;
    status.recorded_elsewhere = state == recorded_state::elsewhere;
    status.solver_lock = read_solver_lock(dir);
    read_flag_facts(dir, now, status);
    read_table_facts(dir, now, status);
    status.dir_lock = read_dir_lock(dir);
    return status;
}

}  // namespace plate_ctl
