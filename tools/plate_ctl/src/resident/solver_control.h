// Starting, stopping and resetting a resident solver in a directory.
//
// The solver keeps no files but its three; plate_ctl keeps one of its own,
// ".plate_ctl.pid" in the same directory, to know the process that `start`
// launched: one line with the process id and its start time in clock ticks
// since boot (0 where that cannot be read), which tells it from a later
// process that reuses the id.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/table_verify.h"
#include "engine_names.h"
#include "resident/dir_lock.h"
#include "resident/solver_lock.h"

namespace plate_ctl {

struct solver_identity {
    pid_t pid;
    unsigned long long start_time;
};

// The process that the pid file names, or nothing when there is no pid file
// or it does not hold one.
std::optional<solver_identity> read_pid_file(const std::filesystem::path& dir);

// What the process that a pid file names is to its directory. A pid file is
// believed only while its solver works there: the process runs and holds the
// solver's lock in `dir` (the lock names it) or, where the lock cannot tell
// (a solver running unguarded, or one that has not yet written its pid into
// the lock), has `dir` as its working directory. A pid file copied with its
// directory (cp -a) names a solver that runs, but elsewhere.
enum class recorded_state {
    runs,       // the solver works in `dir`
    ended,      // the process has ended, or its id is another process's now
    elsewhere,  // the process runs, but is no solver of `dir`
};
recorded_state recorded_solver_state(const std::filesystem::path& dir,
                                     const solver_identity& solver);

// A recorded solver that does not answer in `dir`, in words for a message:
// "the solver in DIR (pid N) has ended", or that no solver runs there and the
// pid file names a process that runs elsewhere.
std::string recorded_solver_gone(const std::filesystem::path& dir, const solver_identity& solver,
                                 recorded_state state);

// The solver that sits beside the running plate_ctl executable.
std::filesystem::path solver_beside_self();

// Removes a stale flag, starts `solver` detached with `dir` as its working
// directory, records it in the pid file and waits until the flag reads "0".
// Throws a failure when a solver started by plate_ctl still runs there, or
// any solver holds the solver's lock there (naming its pid), when
// the solver cannot be started, ends before it answers, or does not answer
// within `timeout_seconds` (then it is ended and the pid file removed).
// The directory's lock is held throughout (waited for as `lock` says).
solver_identity start_solver(const std::filesystem::path& dir, const std::filesystem::path& solver,
                             double timeout_seconds, const lock_wait& lock);

struct stop_result {
    solver_identity solver;     // pid 0 when a lock file names none
    bool had_ended;             // it had ended before this stop (or, with
                                // `elsewhere`, is no solver of DIR): nothing was waited for
    bool started_by_plate_ctl;  // false: found through the solver's lock only
    bool elsewhere = false;     // the pid file named a process that runs, but not in DIR
};

// Writes "Z", then waits until the solver that `start_solver` launched has
// ended and removes the pid file. Where no live solver is recorded but one
// holds the solver's lock (started by hand, or by a start cut short), that
// one is waited for until its lock is let go. A flag that the solver rewrites before it
// reads "Z" (the answer of a job it was running) gets "Z" again. A pid file
// that names a process that has ended, or whose id another process now has,
// is stale: that process is neither signalled nor waited for. Throws a
// failure when no started solver is known in `dir` (after "Z" is written all
// the same), or when it still runs after `timeout_seconds`. The directory's
// lock is held throughout.
stop_result stop_solver(const std::filesystem::path& dir, double timeout_seconds,
                        const lock_wait& lock);

// Writes "3", which the solver answers with "0", under the directory's lock.
// Throws a failure, after writing "3" all the same, when no solver started
// by plate_ctl runs in `dir`.
void reset_solver(const std::filesystem::path& dir, const lock_wait& lock);

// What the flag asks for, read in the light of whether a solver runs.
enum class flag_request {
    empty,             // no byte (no request)
    idle,              // "0"
    job_in_flight,     // "1", a solver runs
    unanswered,        // "1" and no solver runs: the request was not answered
    done,              // "2": the solver answered the job
    reset,             // "3", a solver runs
    reset_unanswered,  // "3" and no solver runs to answer it
    stop,              // "Z"
    other,             // any other byte: no request
};

// What came of the table's structural check against the job in IN_FM.txt.
enum class table_check {
    in_flight,      // not checked: the job in flight is writing it
    unreadable,     // not checked: a file could not be read (`check_error` says why)
    gone,           // not checked: the table could not be read any more
    no_parameters,  // not checked: no IN_FM.txt
    faulty,         // not the whole, well-formed table of that job (`fault`)
    whole,          // whole and well-formed (`interval_count` intervals)
};

// The facts of a directory that `plate_ctl status` reports, read once.
struct directory_status {
    // The solver that start launched (the pid file) and whether it runs; the
    // solver's lock, whoever holds it.
    std::optional<solver_identity> recorded;
    bool recorded_runs = false;
    bool recorded_elsewhere = false;  // it runs, but is no solver of this directory
    solver_lock_reading solver_lock;

    // The flag's bytes (nothing without flag.txt, or when it could not be
    // read: `flag_error` says why), what they ask for, and their age.
    std::optional<std::string> flag;
    std::string flag_error;
    flag_request request = flag_request::empty;
    std::optional<double> flag_age;

    // OUT_M.xls: whether a regular file is there, its size, age and check.
    bool table_present = false;  // anything under the name
    bool table_regular = false;
    std::uintmax_t table_bytes = 0;
    std::optional<double> table_age;
    table_check check = table_check::gone;
    std::string check_error;
    std::optional<table_fault> fault;
    std::int32_t interval_count = 0;

    // plate_ctl's own lock on the directory.
    dir_lock_reading dir_lock;

    // Whether a solver runs there: the recorded one or a holder of the lock.
    bool solver_runs() const {
        return recorded_runs || solver_lock.status == solver_lock_status::held;
    }
    // Whether the lock shows a solver other than the recorded one running.
    bool lock_shows_another() const {
        return solver_lock.status == solver_lock_status::held &&
               !(recorded_runs && solver_lock.pid == recorded->pid);
    }
};

// Reads what `plate_ctl status` reports about `dir`. It writes nothing.
directory_status read_directory_status(const std::filesystem::path& dir);

}  // namespace plate_ctl
