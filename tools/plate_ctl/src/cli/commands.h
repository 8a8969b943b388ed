// One function a command: it declares the command's options, typed as they
// are parsed, and returns the runner that does the command's work.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace plate_ctl {

command_runner declare_run(CLI::App& command);
command_runner declare_solve(CLI::App& command);
command_runner declare_sweep(CLI::App& command);
command_runner declare_check(CLI::App& command);
command_runner declare_design(CLI::App& command);
command_runner declare_start(CLI::App& command);
command_runner declare_stop(CLI::App& command);
command_runner declare_reset(CLI::App& command);
command_runner declare_status(CLI::App& command);
command_runner declare_plot(CLI::App& command);
command_runner declare_wait(CLI::App& command);

}  // namespace plate_ctl
