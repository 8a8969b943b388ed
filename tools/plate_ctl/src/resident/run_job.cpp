#include "resident/run_job.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "sys/child_process.h"
#include "sys/ctl_error.h"
#include "sys/warning.h"
#include "sys/deadline.h"
#include "resident/dir_lock.h"
#include "sys/file_io.h"
#include "sys/host_facts.h"
#include "resident/flag_file.h"
#include "sys/interrupt.h"
#include "plate/parameter_check.h"
#include "plate/result_table.h"
#include "plate/solve_job.h"
#include "resident/solver_control.h"
#include "plate/table_check.h"

namespace plate_ctl {

namespace {

constexpr auto progress_period = std::chrono::milliseconds(100);

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::string one_decimal(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// The elapsed-time line on a terminal, redrawn in place and cleared at the end.
class elapsed_line {
public:
    explicit elapsed_line(bool shown) : shown_(shown) {}
    ~elapsed_line() { clear(); }
    elapsed_line(const elapsed_line&) = delete;
    elapsed_line& operator=(const elapsed_line&) = delete;

    void update(clock_type::time_point start, const char* what) {
        if (!shown_ || clock_type::now() - last_ < progress_period) return;
        last_ = clock_type::now();
        std::fprintf(stderr, "\rplate_ctl: %s: %.1f s\033[K", what, seconds_since(start));
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    bool drawn_ = false;
    clock_type::time_point last_{};
};

// The solver that plate_ctl started in the directory, as far as it is known.
struct known_solver {
    std::optional<solver_identity> identity;
    bool ended() const {
        return identity && !process_running(identity->pid, identity->start_time);
    }
    std::string pid_text() const {
        return identity ? "pid " + std::to_string(identity->pid) : std::string("pid unknown");
    }
};

ctl_error solver_ended(const std::filesystem::path& dir, const known_solver& solver,
                       const std::string& about_the_job) {
    return ctl_error(exit_failed, "the solver in " + dir.string() + " (" + solver.pid_text() +
                                      ") has ended" + about_the_job +
                                      "; start one with: plate_ctl start --dir " + dir.string());
}

// The message when no answer came in time: a live solver is busy; without a
// solver known there, there may be none at all.
ctl_error no_answer(const std::filesystem::path& dir, const known_solver& solver,
                    double timeout_seconds, const std::string& whose_job) {
    const std::string flag = describe_flag(dir);
    if (solver.identity) {
        const std::optional<double> age = file_age_seconds(dir / "flag.txt");
        return ctl_error(
            exit_failed,
            "the solver in " + dir.string() + " (" + solver.pid_text() +
                ") runs but has not answered " + whose_job + " within " +
                seconds_text(timeout_seconds) + ": it is busy; " + flag +
                (age && *age >= 0 ? " and has for " + one_decimal(*age) : std::string()) +
                ". The job goes on; its table will be in " + (dir / "OUT_M.xls").string() +
                " when flag.txt reads \"2\"");
    }
    return ctl_error(exit_failed, "no solver answered in " + dir.string() + " within " +
                                      seconds_text(timeout_seconds) + "; " + flag +
                                      ", and no solver started by plate_ctl is known there (no " +
                                      pid_file_name +
                                      "): is a solver running there? plate_ctl start --dir " +
                                      dir.string());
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
    elapsed_line progress(request.show_progress);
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
        progress.update(start, "waiting for the earlier job's answer");
        std::this_thread::sleep_for(poll_period);
    }
}

// Whether the directory holds the complete table of a job with these
// parameters: the header, a row for every tenth step, the final row, each
// ending in CR LF. The solver writes the table only for a job it has taken,
// after this run removed the previous one, so such a table means that the
// job ran even when its "2" was overwritten before this run could read it.
bool holds_complete_table(const std::filesystem::path& dir, const std::string& parameters) {
    std::optional<std::string> table;
    try {
        table = read_file_if_present(dir / "OUT_M.xls");
    } catch (const ctl_error&) {
        return false;
    }
    if (!table || table->size() < 2 || table->compare(table->size() - 2, 2, "\r\n") != 0) {
        return false;
    }
    const std::int32_t steps = step_count_for(read_job_parameters(parameters).interval_count);
    // The header line, then the rows.
    return std::count(table->begin(), table->end(), '\n') == result_row_count(steps) + 1;
}

const char* code_meaning(char code) {
    switch (code) {
        case '3': return "a reset";
        case 'Z': return "a stop";
        default: return "a byte that is no request";
    }
}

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
                                     " when flag.txt reads \"2\"";
    const auto start = clock_type::now();
    job_answer answer;
    elapsed_line progress(request.show_progress);
    for (;;) {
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
        progress.update(start, "waiting for the solver");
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

}  // namespace

std::string run_resident_job(const job_request& request) {
    const std::filesystem::path& dir = request.dir;
    const auto deadline = deadline_after(request.timeout_seconds);

    lock_wait wait;
    wait.timeout_seconds = request.timeout_seconds;
    wait.no_wait = request.no_wait;
    wait.show_waiting = request.show_progress;
    dir_lock lock(dir, "run", wait);

    const known_solver solver{read_pid_file(dir)};
    check_solver_takes_jobs(dir, solver);
    wait_for_earlier_request(request, solver, deadline);

    // The solver rewrites the table for every job; with the old one gone, no
    // earlier table can pass for this job's. A table that cannot be removed
    // (or a directory in its place) is left for the solver to deal with.
    bool old_table_gone = true;
    try {
        remove_file_if_present(dir / "OUT_M.xls");
    } catch (const ctl_error&) {
        old_table_gone = false;
    }
    // Only a table that the solver wrote since shows that it took the job.
    const auto ran_unseen = [&] {
        return old_table_gone && holds_complete_table(dir, request.parameter_file);
    };
    write_whole_file(dir / "IN_FM.txt", request.parameter_file);
    write_flag_code(dir, '1');

    const job_answer answer = wait_for_answer(request, solver, deadline, ran_unseen);
    // The job is answered and nothing is left running: an interrupt from now
    // on simply ends plate_ctl.
    let_interrupts_end_the_process();
    report_answer(dir, answer);
    return answered_table(dir);
}

void run_and_deliver(const job_request& request, const table_delivery& deliver) {
    const parameter_report checked = check_parameter_file(request.parameter_file);
    refuse_or_warn(checked, request.force,
                   "the job's parameters would not give a table to trust, so no job was asked "
                   "for (--force sends them all the same):",
                   "sent with --force: ");

    const std::string table = run_resident_job(request);
    if (deliver) {
        deliver(table);
    } else {
        deliver_table(table, request.output);
    }

    const job_parameters values = read_job_parameters(request.parameter_file);
    const table_report report = check_result_table(
        table, values.thickness,
        likely_nonfinite_cause(checked.problems, values.boundary_type, table_origin::solver));
    for (const std::string& warning : report.decimal_warnings) warn(warning);
    for (const std::string& warning : report.warnings) warn(warning);
    if (!report.failure.empty()) throw ctl_error(exit_failed, report.failure);
}

}  // namespace plate_ctl
