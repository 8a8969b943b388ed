#include "resident/resident_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "exports/job_progress.h"
#include "engine/parameter_check.h"
#include "engine/quoted_text.h"
#include "sys/report_refusal.h"
#include "engine/result_table.h"
#include "exports/table_text.h"
#include "engine/solve_job.h"
#include "engine/table_quality.h"
#include "engine/table_verify.h"
#include "engine_names.h"
#include "resident/dir_lock.h"
#include "resident/flag_file.h"
#include "resident/solver_control.h"
#include "resident/solver_lock.h"
#include "sys/atomic_file.h"
#include "sys/child_process.h"
#include "sys/ctl_error.h"
#include "sys/deadline.h"
#include "sys/file_io.h"
#include "sys/host_facts.h"
#include "sys/interrupt.h"
#include "sys/warning.h"

namespace plate_ctl {

namespace {

constexpr auto progress_period = std::chrono::milliseconds(100);

std::string one_decimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// "waiting for the solver: 2.4 s", on a terminal's progress line.
void draw_elapsed(progress_line& line, clock_type::time_point start, const char* what) {
    if (!line.shown()) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %.1f s", what, seconds_since(start));
    line.draw(text);
}

// The solver of the directory, as far as it is known: the one that plate_ctl
// started (its pid file, believed while that solver works in the directory),
// or else the one that holds the solver's lock, whoever started it.
struct known_solver {
    std::filesystem::path dir;
    std::optional<solver_identity> identity;
    std::optional<pid_t> lock_holder;  // when only the lock shows a solver
    // The pid file names a process that runs, but not in `dir`.
    bool recorded_elsewhere = false;

    static known_solver of(const std::filesystem::path& dir) {
        known_solver solver{dir, read_pid_file(dir), std::nullopt};
        const recorded_state state = solver.identity
                                         ? recorded_solver_state(dir, *solver.identity)
                                         : recorded_state::ended;
        if (state != recorded_state::runs) {
            const solver_lock_reading lock = read_solver_lock(dir);
            if (lock.status == solver_lock_status::held) {
                solver.identity.reset();
                solver.lock_holder = lock.pid.value_or(0);
            } else {
                solver.recorded_elsewhere = state == recorded_state::elsewhere;
            }
        }
        return solver;
    }
    bool known() const { return identity || lock_holder; }
    bool ended() const {
        if (recorded_elsewhere) return true;
        if (identity) return recorded_solver_state(dir, *identity) != recorded_state::runs;
        if (lock_holder) return read_solver_lock(dir).status == solver_lock_status::free;
        return false;
    }
    // That it answers no more: "the solver in DIR (pid N) has ended", or
    // that the pid file names a process working elsewhere.
    std::string gone_text() const {
        if (recorded_elsewhere) {
            return recorded_solver_gone(dir, *identity, recorded_state::elsewhere);
        }
        return "the solver in " + dir.string() + " (" + pid_text() + ") has ended";
    }
    // The solver's process id, when known.
    std::optional<pid_t> pid() const {
        if (identity) return identity->pid;
        if (lock_holder && *lock_holder > 0) return *lock_holder;
        return std::nullopt;
    }
    std::string pid_text() const {
        if (identity) return "pid " + std::to_string(identity->pid);
        if (lock_holder && *lock_holder > 0) {
            return "pid " + std::to_string(*lock_holder) + ", not started by plate_ctl";
        }
        if (lock_holder) return "not started by plate_ctl";
        return "pid unknown";
    }
};

// The command that collects a job left running.
std::string wait_hint(const std::filesystem::path& dir) {
    return "collect its table with: plate_ctl wait --dir " + dir.string();
}

ctl_error solver_ended(const std::filesystem::path& dir, const known_solver& solver,
                       const std::string& about_the_job) {
    return ctl_error(exit_failed, solver.gone_text() + about_the_job +
                                      "; start one with: plate_ctl start --dir " + dir.string());
}

// The message when no answer came in time: a live solver is busy; without a
// solver known there, there may be none at all.
ctl_error no_answer(const std::filesystem::path& dir, const known_solver& solver,
                    double timeout_seconds, const std::string& whose_job) {
    const std::string flag = describe_flag(dir);
    if (solver.known()) {
        const std::optional<double> age = file_age_seconds(dir / "flag.txt", wall_clock_now());
        return ctl_error(
            exit_failed,
            "the solver in " + dir.string() + " (" + solver.pid_text() +
                ") runs but has not answered " + whose_job + " within " +
                seconds_text(timeout_seconds) + ": it is busy; " + flag +
                (age && *age >= 0 ? " and has for " + one_decimal(*age) : std::string()) +
                ". The job goes on; its table will be in " + (dir / "OUT_M.xls").string() +
                " when flag.txt reads \"2\"" +
                (whose_job == "this job" ? "; " + wait_hint(dir) : std::string()));
    }
    return ctl_error(
        exit_failed,
        "no solver answered in " + dir.string() + " within " + seconds_text(timeout_seconds) +
            "; " + flag + ", and no solver is known there (no " + pid_file_name +
            ", no solver holding " + solver_lock_file_name +
            "): is a solver running there? plate_ctl start --dir " + dir.string() +
            (whose_job == "this job" ? "; if one runs unseen, " + wait_hint(dir) : std::string()));
}

// Waits while a request that someone else made is unanswered: a job in flight
// ("1") or a reset ("3"), so that this run neither removes that job's table
// nor passes its answer off as its own.
void wait_for_earlier_request(const job_request& request, const known_solver& solver,
                              clock_type::time_point deadline) {
    const std::filesystem::path& dir = request.dir;
    std::optional<char> code = flag_code(dir);
    if (code != '1' && code != '3') return;
    std::fprintf(stderr,
                 "plate_ctl: %s in %s is still unanswered (%s); waiting for the solver's answer "
                 "before this job\n",
                 code == '1' ? "a job asked for earlier" : "a reset", dir.c_str(),
                 describe_flag(dir).c_str());
    const auto start = clock_type::now();
    progress_line progress(request.show_progress, progress_period);
    for (;;) {
        throw_if_interrupted("interrupted while waiting for the earlier request in " +
                             dir.string() + " to be answered; this run asked for no job");
        code = flag_code(dir);
        if (code && *code != '1' && *code != '3') return;
        if (solver.ended()) {
            throw solver_ended(dir, solver, " with the earlier request unanswered (" +
                                                describe_flag(dir) + "); this run asked for no job");
        }
        if (clock_type::now() >= deadline) {
            throw no_answer(dir, solver, request.timeout_seconds,
                            "the earlier request (this run asked for no job)");
        }
        draw_elapsed(progress, start, "waiting for the earlier job's answer");
        std::this_thread::sleep_for(poll_period);
    }
}

// Whether the directory holds the complete table of a job with these
// parameters: the header, a row for every tenth step, the final row, each
// ending in CR LF. The solver writes the table only for a job it has taken,
// after this run removed the previous one, so such a table means that the
// job ran even when its "2" was overwritten before this run could read it.
bool holds_complete_table(const std::filesystem::path& dir, const job_parameters& parameters) {
    std::optional<std::string> table;
    try {
        table = read_file_if_present(dir / "OUT_M.xls");
    } catch (const ctl_error&) {
        return false;
    }
    if (!table || table->size() < 2 || table->compare(table->size() - 2, 2, "\r\n") != 0) {
        return false;
    }
    const std::int32_t steps = step_count_for(parameters.interval_count);
    // The header line, then the rows.
    return std::count(table->begin(), table->end(), '\n') == result_row_count(steps) + 1;
}

bool is_protocol_code(char code) {
    return code == '0' || code == '1' || code == '2' || code == '3' || code == 'Z';
}

const char* code_meaning(char code) {
    switch (code) {
        case '3': return "a reset";
        case 'Z': return "a stop";
        default: return "a byte that is no request";
    }
}

// The progress of a long job in the solver, as far as can be seen from here:
// the shooting by the solver's CPU time against the estimate, the table by
// the growth of "OUT_M.xls" against its expected size.
class solver_job_progress {
public:
    solver_job_progress(const job_request& request, const known_solver& solver)
        : line_(request.show_progress && request.expected.has_value()),
          dir_(request.dir),
          solver_(solver.pid()),
          start_(clock_type::now()) {
        if (request.expected) expected_ = *request.expected;
        if (solver_) {
            if (const std::optional<process_facts> facts = read_process_facts(*solver_)) {
                cpu_start_ = facts->cpu_seconds;
            }
        }
    }
    bool shown() const { return line_.shown(); }

    void update() {
        if (!line_.shown()) return;
        const double elapsed = seconds_since(start_);
        // The CPU time since the job was asked for; the time elapsed where
        // the process table cannot tell it.
        double spent = elapsed;
        if (solver_ && cpu_start_) {
            if (const std::optional<process_facts> facts = read_process_facts(*solver_)) {
                spent = facts->cpu_seconds - *cpu_start_;
            }
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(dir_ / "OUT_M.xls", error);
        const double written = error ? 0.0 : static_cast<double>(size);
        const double share = share_done(
            expected_.shooting_share, expected_.seconds > 0 ? spent / expected_.seconds : 0,
            written > 0,
            expected_.table_bytes > 0 ? written / static_cast<double>(expected_.table_bytes) : 0);
        line_.draw(progress_text("run", share, elapsed, expected_.seconds));
    }

private:
    progress_line line_;
    std::filesystem::path dir_;
    std::optional<pid_t> solver_;
    std::optional<double> cpu_start_;
    clock_type::time_point start_;
    job_expectation expected_;
};

// How the solver's answer to this run's job came.
struct job_answer {
    std::optional<char> written_over;  // a code that someone wrote over this job's "1"
    bool overwritten = false;          // the job's "2" was gone before it could be read
};

// Waits for the solver's own answer to the job just asked for: "2", or a
// complete table where the "2" was written over (`ran_unseen`). Throws when a
// "0" answers a reset instead, the solver ends, or the deadline passes.
template <typename RanUnseen>
job_answer wait_for_answer(const job_request& request, const known_solver& solver,
                           clock_type::time_point deadline, const RanUnseen& ran_unseen) {
    const std::filesystem::path& dir = request.dir;
    const std::string left_running = "interrupted: the job still runs in " + dir.string() +
                                     "; its table will be in " + (dir / "OUT_M.xls").string() +
                                     " when flag.txt reads \"2\"; " + wait_hint(dir);
    const auto start = clock_type::now();
    job_answer answer;
    // A job estimated long shows how far it has come; any other the time.
    solver_job_progress job_progress(request, solver);
    progress_line progress(request.show_progress && !job_progress.shown(), progress_period);
    for (;;) {
        job_progress.update();
        throw_if_interrupted(left_running);
        const std::optional<char> code = flag_code(dir);
        if (code == '2') return answer;
        if (code == '0' && ran_unseen()) {
            answer.overwritten = true;
            return answer;
        }
        if (code == '0') {
            throw ctl_error(exit_failed, "the job in " + dir.string() +
                                             " was not run: flag.txt holds \"0\", the "
                                             "solver's answer to a reset written over the "
                                             "job's \"1\" before the solver took the job");
        }
        if (code && !is_protocol_code(*code)) {
            throw ctl_error(
                exit_failed,
                "another program wrote over this run's request in " + dir.string() + ": " +
                    describe_flag(dir) +
                    ", which is no code of the protocol, where the run's \"1\" was; the request "
                    "is lost (a solver that had taken the job already may still answer it, but "
                    "its table is not vouched for)");
        }
        if (code && *code != '1' && !answer.written_over) answer.written_over = *code;
        if (solver.ended()) {
            // It may have answered just before it ended.
            if (flag_code(dir) == '2') return answer;
            if (ran_unseen()) {
                answer.overwritten = true;
                return answer;
            }
            throw solver_ended(
                dir, solver,
                std::string(" before it answered the job") +
                    (answer.written_over ? std::string(" (") + code_meaning(*answer.written_over) +
                                               " was written over its \"1\")"
                                         : std::string()) +
                    "; the job was not run or did not complete; " + describe_flag(dir));
        }
        if (clock_type::now() >= deadline) {
            throw no_answer(dir, solver, request.timeout_seconds, "this job");
        }
        draw_elapsed(progress, start, "waiting for the solver");
        std::this_thread::sleep_for(poll_period);
    }
}

// Says on standard error how an answer came that was not a plain "2".
void report_answer(const std::filesystem::path& dir, const job_answer& answer) {
    if (answer.overwritten) {
        std::fprintf(stderr,
                     "plate_ctl: the solver's answer in %s was overwritten before it could be "
                     "read (%s), but the job's complete table is there: the job ran\n",
                     dir.c_str(), describe_flag(dir).c_str());
    } else if (answer.written_over) {
        std::fprintf(stderr,
                     "plate_ctl: %s (%s) was written over the job's \"1\" in %s, but the solver "
                     "had taken the job and answered it with \"2\"\n",
                     code_meaning(*answer.written_over),
                     quote_bytes(std::string(1, *answer.written_over)).c_str(), dir.c_str());
    }
}

// The table of an answered job. The solver empties the table, or removes it,
// when a job could not run.
std::string answered_table(const std::filesystem::path& dir) {
    const std::filesystem::path table_file = dir / "OUT_M.xls";
    std::optional<std::string> table;
    try {
        table = read_file_if_present(table_file);
    } catch (const ctl_error& error) {
        throw ctl_error(exit_failed,
                        "the job in " + dir.string() + " did not complete: " + error.what());
    }
    if (!table || table->empty()) {
        throw ctl_error(exit_failed, "the job in " + dir.string() +
                                         " did not complete: the solver answered \"2\" but " +
                                         table_file.string() +
                                         (table ? " is empty" : " is missing") +
                                         " (it could not read IN_FM.txt or write the table)");
    }
    return *table;
}

// Why a file cannot be removed, for the message: a directory under the name,
// an immutable or append-only file, no permission, a read-only file system.
std::string why_not_removable(const std::filesystem::path& file, int error) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "it is a directory, and the solver could not write its table there";
    }
    if (const std::optional<file_attributes> attributes = read_file_attributes(file)) {
        if (attributes->immutable) return "it is immutable (lsattr shows 'i'; chattr -i lifts it)";
        if (attributes->append_only) {
            return "it is append-only (lsattr shows 'a'; chattr -a lifts it)";
        }
    }
    if (error == EACCES || error == EPERM) {
        return "no permission to remove it (" + std::string(std::strerror(error)) + "): files in " +
               file.parent_path().string() + " cannot be removed by this user";
    }
    return std::strerror(error);
}

// The solver rewrites the table for every job; with the old one gone, no
// earlier table can pass for this job's. One that cannot be removed is said,
// with the reason, before anything is asked for.
void remove_old_table(const std::filesystem::path& dir) {
    const std::filesystem::path table = dir / "OUT_M.xls";
    struct stat info {};
    const bool is_dir = ::lstat(table.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!is_dir && (::unlink(table.c_str()) == 0 || errno == ENOENT)) return;
    const int error = is_dir ? EISDIR : errno;
    throw ctl_error(exit_failed, "the previous table " + table.string() + " cannot be removed: " +
                                     why_not_removable(table, error) + "; no job was asked for");
}

// The solver must run and not have been asked to stop.
void check_solver_takes_jobs(const std::filesystem::path& dir, const known_solver& solver) {
    if (solver.ended()) throw solver_ended(dir, solver, "; no job was asked for");
    if (flag_code(dir) == 'Z') {
        throw ctl_error(exit_failed, "the solver in " + dir.string() +
                                         " has been asked to stop (flag.txt holds \"Z\"); no job "
                                         "was asked for; start one with: plate_ctl start --dir " +
                                         dir.string());
    }
}

void forget_request(const std::filesystem::path& dir) {
    try {
        remove_file_if_present(dir / request_copy_name);
    } catch (const ctl_error&) {
        // A copy left behind names a job already collected: wait finds no
        // job in flight for it, or verifies an answered one against it.
    }
}

bool compares(const job_parameters& job, table_comparison comparison) {
    if (!can_recompute(job)) return false;
    switch (comparison) {
        case table_comparison::always:
            return true;
        case table_comparison::never:
            return false;
        default:
            return job.interval_count <= automatic_comparison_limit;
    }
}

// The first line where IN_FM.txt differs from the request that plate_ctl
// wrote, in words: "line 7 holds "..." where the request has "..."".
std::string first_differing_line(const std::string& found, const std::string& written) {
    std::size_t at = 0;
    for (int line = 1;; ++line) {
        const std::size_t found_end = found.find('\n', at);
        const std::size_t written_end = written.find('\n', at);
        const std::string found_line =
            at < found.size() ? found.substr(at, found_end == std::string::npos ? std::string::npos
                                                                                : found_end - at)
                              : std::string();
        const std::string written_line =
            at < written.size()
                ? written.substr(at, written_end == std::string::npos ? std::string::npos
                                                                      : written_end - at)
                : std::string();
        const bool found_ends = found_end == std::string::npos;
        const bool written_ends = written_end == std::string::npos;
        if (found_line != written_line || found_ends != written_ends) {
            const auto shown = [](const std::string& text, bool exists) {
                if (!exists) return std::string("nothing");
                constexpr std::size_t longest = 60;
                return quote_bytes(text.size() > longest ? text.substr(0, longest) : text) +
                       (text.size() > longest ? "..." : "");
            };
            return "line " + std::to_string(line) + " holds " +
                   shown(found_line, at < found.size() || !found_ends) + " where the request has " +
                   shown(written_line, at < written.size() || !written_ends);
        }
        if (found_ends) return "";
        at = found_end + 1;
    }
}

// After the answer: IN_FM.txt must still hold the request that plate_ctl
// wrote. Another program that rewrote it meanwhile may have had the solver
// run its job instead, and a table of another job with the same number of
// intervals passes the structural check (and, above the comparison's limit,
// every check): such a table is not vouched for, at any size.
void check_parameters_unchanged(const std::filesystem::path& dir, const std::string& written) {
    const std::filesystem::path file = dir / "IN_FM.txt";
    const std::string kept = "; nothing was delivered, and the solver's table stays in " +
                             (dir / "OUT_M.xls").string() + " for a look";
    std::optional<std::string> found;
    try {
        found = read_file_if_present(file);
    } catch (const ctl_error& error) {
        throw ctl_error(exit_failed, "the job's parameters cannot be read back after its answer: " +
                                         std::string(error.what()) + kept);
    }
    if (!found) {
        throw ctl_error(exit_failed, file.string() +
                                         " is gone: another program removed the request while "
                                         "the job was in flight, so the table is not vouched for" +
                                         kept);
    }
    if (*found == written) return;
    throw ctl_error(exit_failed, file.string() +
                                     " is not the request plate_ctl wrote: " +
                                     first_differing_line(*found, written) +
                                     "; another program changed it while the job was in flight, "
                                     "so the solver may have run that program's job" +
                                     kept);
}

lock_wait lock_wait_for(double timeout_seconds, bool no_wait, bool show_progress) {
    lock_wait wait;
    wait.timeout_seconds = timeout_seconds;
    wait.no_wait = no_wait;
    wait.show_waiting = show_progress;
    return wait;
}

// Asks for the job and returns the table of the solver's answer, with the
// directory's lock held by the caller (run_and_deliver_resident_job):
// 1. fails at once when the pid file names a solver that has ended;
// 2. when a job asked for earlier is still in flight (the flag reads "1"),
//    or a reset is pending ("3"), waits for the solver's answer to it first;
// 3. removes the previous table (failing, with the reason and nothing asked
//    for, when it cannot be removed), keeps a copy of the parameters beside
//    the lock (request_copy_name), writes "IN_FM.txt" and "1";
// 4. waits for the solver's own answer: "2" (the job ran), "0" (it did not:
//    a reset came first) or the end of the solver. A "3", "Z" or any other
//    byte written over the "1" by someone else does not end the wait, since
//    the solver may already run the job and will answer it with "2". A byte
//    that is no code of the protocol there means that another program wrote
//    over the request: the run fails at once, the request lost;
// 5. checks that IN_FM.txt still holds the request.
// Throws a failure that says which of these happened, naming the directory
// and what the flag holds; a solver that runs but does not answer in time is
// called busy. SIGINT or SIGTERM throws `interrupted`, saying whether a job
// was left running.
std::string ask_for_job(const job_request& request, clock_type::time_point deadline) {
    const std::filesystem::path& dir = request.dir;
    const known_solver solver = known_solver::of(dir);
    check_solver_takes_jobs(dir, solver);
    wait_for_earlier_request(request, solver, deadline);

    remove_old_table(dir);
    // Only a table that the solver wrote since shows that it took the job.
    const auto ran_unseen = [&] { return holds_complete_table(dir, request.job.parameters); };
    write_file_atomically(dir / request_copy_name, request.job.parameter_file);
    write_whole_file(dir / "IN_FM.txt", request.job.parameter_file);
    write_flag_code(dir, '1');

    const job_answer answer = wait_for_answer(request, solver, deadline, ran_unseen);
    // The job is answered: an interrupt from now on is acted on once the table
    // is delivered (or its file removed), when the command ends.
    report_answer(dir, answer);
    check_parameters_unchanged(dir, request.job.parameter_file);
    return answered_table(dir);
}

// What the directory holds of a job's table that was not answered, for a
// message: no table, an empty one, or the first line found wrong.
std::string table_state(const std::filesystem::path& dir, const job_parameters& job) {
    std::optional<std::string> table;
    try {
        table = read_file_if_present(dir / "OUT_M.xls");
    } catch (const ctl_error& error) {
        return error.what();
    }
    if (!table) return "there is no " + (dir / "OUT_M.xls").string();
    if (table->empty()) return (dir / "OUT_M.xls").string() + " is empty";
    if (const std::optional<table_fault> fault = check_table_structure(*table, job, true)) {
        return (dir / "OUT_M.xls").string() + " is not the job's whole table: " + describe(*fault);
    }
    return (dir / "OUT_M.xls").string() + " holds a whole table";
}

}  // namespace

void refuse_case_job(const prepared_job& job, const std::string& command) {
    if (!job.parameters.case_job) return;
    throw ctl_error(exit_usage,
                    command + ": the parameters describe a case job (inner_edge or outer_edge "
                              "given after line 10), which the resident solver cannot compute: "
                              "it reads lines 2 to 10 alone and would solve their load_type, "
                              "boundary_type and load instead; compute it in this process with "
                              "plate_ctl solve (the same --input or --set); nothing was written");
}

void check_comparison_possible(const job_parameters& job, table_comparison comparison) {
    if (comparison == table_comparison::always && !can_recompute(job)) {
        throw ctl_error(exit_usage,
                        "--verify: boundary type " + std::to_string(job.boundary_type) +
                            " continues from whatever job the solver ran before, so its table "
                            "cannot be computed here to compare; no job was asked for (without "
                            "--verify the table's structure is still checked)");
    }
}

own_solved_rows verify_received_table(const std::filesystem::path& dir, const std::string& table,
                                      const prepared_job& prepared, table_comparison comparison) {
    const job_parameters& job = prepared.parameters;
    const std::string kept = "; nothing was delivered, and the solver's table stays in " +
                             (dir / "OUT_M.xls").string() + " for a look";
    // NaNs and infinities are the table's own, reported once it is delivered.
    if (const std::optional<table_fault> fault = check_table_structure(table, job, true)) {
        throw ctl_error(exit_failed, "the table in " + dir.string() +
                                         " is not the whole table of the job asked for: " +
                                         describe(*fault) + kept);
    }
    if (!compares(job, comparison)) return std::nullopt;
    solved_job solved;
    if (const std::optional<table_difference> difference =
            compare_with_own_solve(table, prepared, solved)) {
        throw ctl_error(exit_failed, "the table in " + dir.string() +
                                         " is not the table of the job asked for (computed here "
                                         "with the solver's code): " +
                                         describe(*difference) + kept);
    }
    return std::move(solved.rows);
}

void report_table_values(const std::string& table, const prepared_job& job, unit_system units,
                         const parameter_report& checked) {
    const job_parameters& values = job.parameters;
    const table_report report = check_result_table(
        table, values.thickness,
        likely_nonfinite_cause(checked.problems, values.boundary_type, table_origin::solver),
        units_of_values(values.elastic_modulus, values.thickness, units));
    for (const std::string& warning : report.decimal_warnings) warn(warning);
    for (const std::string& warning : report.warnings) warn(warning);
    if (!report.failure.empty()) throw ctl_error(exit_failed, report.failure);
}

void run_and_deliver_resident_job(const job_request& request, const table_delivery& deliver) {
    refuse_case_job(request.job, "run");
    refuse_or_warn(request.checked, request.force,
                   "the job's parameters would not give a table to trust, so no job was asked "
                   "for (--force sends them all the same):",
                   "sent with --force: ",
                   "the case cannot be solved as its lines describe it, so no job was asked "
                   "for (--force does not change that):");
    check_comparison_possible(request.job.parameters, request.comparison);

    const auto deadline = deadline_after(request.timeout_seconds);
    // Held until the job's request is forgotten: a run that let go sooner
    // would forget the request of the next run, which wrote it meanwhile.
    const dir_lock lock(request.dir, "run",
                        lock_wait_for(request.timeout_seconds, request.no_wait,
                                      request.show_progress));
    const std::string table = ask_for_job(request, deadline);
    const own_solved_rows own_rows =
        verify_received_table(request.dir, table, request.job, request.comparison);
    deliver(table, own_rows);
    // Delivered: nothing is left for plate_ctl wait to collect.
    forget_request(request.dir);
    report_table_values(table, request.job, request.units, request.checked);
}

collected_job collect_and_deliver_resident_job(const std::filesystem::path& dir,
                                               double timeout_seconds, bool no_wait,
                                               bool show_progress, table_comparison comparison,
                                               const collected_delivery& deliver) {
    const auto deadline = deadline_after(timeout_seconds);
    // Held until the job is delivered and its request forgotten.
    const dir_lock lock(dir, "wait", lock_wait_for(timeout_seconds, no_wait, show_progress));

    const std::optional<std::string> copy_bytes = read_file_if_present(dir / request_copy_name);
    if (!copy_bytes) {
        throw ctl_error(exit_failed, "no job asked for by plate_ctl waits to be collected in " +
                                         dir.string() + " (no " + request_copy_name + "); " +
                                         describe_flag(dir));
    }
    const prepared_job copy = prepare_job_file(*copy_bytes);
    check_comparison_possible(copy.parameters, comparison);
    const known_solver solver = known_solver::of(dir);
    const auto ran_unseen = [&] { return holds_complete_table(dir, copy.parameters); };
    const std::optional<char> code = flag_code(dir);
    if (code == '2') {
        // Answered.
    } else if (code != '1' && ran_unseen()) {
        // Answered, and the "2" written over since: by a stop's "Z" (the
        // solver then ends) or a reset's "3" (answered with "0").
        job_answer answer;
        answer.overwritten = true;
        report_answer(dir, answer);
    } else if (code == '1' || code == '3' || code == 'Z') {
        if (!solver.known() || solver.ended()) {
            const std::string who =
                solver.known() ? solver.gone_text() : "no solver runs in " + dir.string();
            const std::string what =
                code == '1' ? "the flag still reads \"1\", the request was not answered and will "
                              "not be"
                            : describe_flag(dir) + " (" + code_meaning(*code) +
                                  " written over the job's \"1\") and the job was not answered: " +
                                  table_state(dir, copy.parameters) +
                                  "; the job was not run or did not complete, and will not be";
            throw ctl_error(exit_failed, who + ": " + what + "; start one with: plate_ctl start "
                                                             "--dir " +
                                             dir.string() + " and run the job again");
        }
        std::fprintf(stderr, "plate_ctl: waiting for the job in flight in %s (%s)\n", dir.c_str(),
                     solver.pid_text().c_str());
        job_request request;
        request.dir = dir;
        request.job = copy;
        request.timeout_seconds = timeout_seconds;
        request.show_progress = show_progress;
        const job_answer answer = wait_for_answer(request, solver, deadline, ran_unseen);
        report_answer(dir, answer);
    } else {
        throw ctl_error(exit_failed, "no job is in flight in " + dir.string() + ": " +
                                         describe_flag(dir) +
                                         ", neither a request (\"1\") nor an answer (\"2\"), and "
                                         "the job's table is not there: " +
                                         table_state(dir, copy.parameters));
    }
    check_parameters_unchanged(dir, copy.parameter_file);
    const std::string table = answered_table(dir);
    own_solved_rows own_rows = verify_received_table(dir, table, copy, comparison);
    collected_job job{table, copy, std::move(own_rows)};
    deliver(job);
    // Delivered: a delivery that failed (a full disk) leaves the job to be
    // collected again.
    forget_request(dir);
    return job;
}

}  // namespace plate_ctl
