// The commands of plate_ctl, in one table: each entry names a command, gives
// its one line of help, declares its options and hands back the function that
// runs it. The --help listing, the unknown-command message and dispatch all
// read this table, so a command is added in one place.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/command.h"

namespace plate_ctl {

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
