// Starting other programs without a shell: the solver, detached, and gnuplot,
// waited for. Arguments go to exec as they are, so no text is ever parsed by a
// shell.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plate_ctl {

struct spawn_request {
    std::vector<std::string> argv;  // argv[0] is the program, found on PATH if it has no '/'
    std::filesystem::path cwd;      // the child's working directory
    // A detached child runs in a session of its own, is not plate_ctl's child
    // (it is started through an intermediate process that exits at once), and
    // has /dev/null for standard error too, or `error_fd` where that is open;
    // otherwise standard error is shared.
    bool detached = false;
    int error_fd = -1;
};

// Starts the program with /dev/null for standard input and output. Returns its
// process id once exec has succeeded; throws a failure naming the program and
// the reason when the directory cannot be entered or exec fails.
pid_t spawn(const spawn_request& request);

// Waits for a child that `spawn` started without detaching; its exit status,
// or 128 + the signal number when a signal ended it.
int wait_for_child(pid_t pid);

// Waits for a child process to end; its raw wait status, or nothing when it
// is no child of this process.
std::optional<int> reap(pid_t pid);

// The kernel's start time of a process, in clock ticks since boot, which
// tells a process from a later one that reuses its id; 0 when it cannot be
// read (no /proc, or no such process).
unsigned long long process_start_time(pid_t pid);

// Whether the process still runs: it exists, has not ended (a zombie has), and
// when `start_time` is not 0, is the same process that had that start time.
bool process_running(pid_t pid, unsigned long long start_time);

}  // namespace plate_ctl
