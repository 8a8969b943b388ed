// The solver's own lock, as plate_ctl reads it. A solver holds an exclusive
// flock(2) lock on ".plate_solver.lock" in its working directory for its
// whole life, whoever started it, with its pid written in the file; the
// system lets go of the lock when the solver ends, however it ends, and the
// file stays behind. So a held lock means a live solver, and the pid in a
// file whose lock nobody holds is only a record of one that has ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace plate_ctl {

extern const char solver_lock_file_name[];

enum class solver_lock_status {
    absent,     // no lock file: no solver has run here since it was removed
    free,       // a lock file that nobody holds: no solver runs here
    held,       // a live process holds the lock: a solver runs here
    unknown,    // the file cannot be opened or locked (no permission, no
                // locks on this file system, no regular file under the name)
};

struct solver_lock_reading {
    solver_lock_status status = solver_lock_status::absent;
    // The pid that the file names, when it names one: the holder's while the
    // lock is held, an ended solver's when it is free.
    std::optional<pid_t> pid;
};

// Looks at the solver lock of `dir`: tries a shared lock on the file without
// waiting and lets go of it at once, then reads the pid. A solver that starts
// in the very instant of the try finds the lock taken; it tries again for a
// moment before it gives up, so the look does not turn it away.
solver_lock_reading read_solver_lock(const std::filesystem::path& dir);

// The pid at the start of a lock file's bytes (digits up to a line end);
// nothing when they hold none or one out of range.
std::optional<pid_t> pid_in_lock_file(const std::string& bytes);

}  // namespace plate_ctl
