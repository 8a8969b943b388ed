// Starting, stopping and resetting a resident solver in a directory.
//
// The solver keeps no files but its three; plate_ctl keeps one of its own,
// ".plate_ctl.pid" in the same directory, to know the process that `start`
// launched: one line with the process id and its start time in clock ticks
// since boot (0 where that cannot be read), which tells it from a later
// process that reuses the id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "resident/dir_lock.h"

namespace plate_ctl {

extern const char pid_file_name[];

struct solver_identity {
    pid_t pid;
    unsigned long long start_time;
};

// The process that the pid file names, or nothing when there is no pid file
// or it does not hold one.
std::optional<solver_identity> read_pid_file(const std::filesystem::path& dir);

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
    bool had_ended;             // it had ended before this stop: nothing was waited for
    bool started_by_plate_ctl;  // false: found through the solver's lock only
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

// What `plate_ctl status` prints about `dir`: the solver (the one plate_ctl
// started, or one that holds the solver's lock), the flag in the light of
// whether a solver runs, the table with the result of its structural check
// against IN_FM.txt, and the lock, one line each. Returns whether a solver
// runs there.
bool print_status(const std::filesystem::path& dir);

}  // namespace plate_ctl
