// The commands of plate_ctl, in one table: each entry names a command, gives
// its one line of help, declares its options and hands back the function that
// runs it. The --help listing, the unknown-command message and dispatch all
// read this table, so a command is added in one place.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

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

struct command_entry {
    const char* name;
    const char* help;  // one line, for plate_ctl --help
    // Declares the command's options on `command` and returns its runner,
    // which reads the values that parsing stores.
    command_runner (*declare)(CLI::App& command);
    unsigned flags;
};

// Every command, in the order that --help lists them.
const std::vector<command_entry>& command_table();

// "run, solve, ..., plot": the names, for the unknown-command message.
std::string command_names();

}  // namespace plate_ctl
