// What a command is to main: the set-up that main does for it, the facts it
// hands the command, and the runner that does the command's work.
#pragma once

#include <functional>

namespace plate_ctl {

// Shared set-up that main does for a command before it runs. DIR's lock is
// none of it: a command takes that lock itself (resident/dir_lock.h), after
// the checks that refuse its arguments without waiting for the lock, and
// within the same --timeout as the waits that follow.
enum command_flags : unsigned {
    no_setup = 0,
    catches_interrupts = 1u << 0,  // SIGINT and SIGTERM stop its waits, which then clean up
};

// What main hands a command's runner: the shared set-up's facts.
struct command_context {
    bool stderr_is_terminal = false;  // progress and "waiting for" lines may be drawn
    bool stdout_is_terminal = false;  // results printed there would meet those lines
};

// Runs a parsed command; returns its exit status or throws a ctl_error.
using command_runner = std::function<int(const command_context&)>;

}  // namespace plate_ctl
