// What a job costs on this machine: the speed of its steps and rows,
// measured once a process, the time it will take, a word before a long one;
// and the refusal of outputs that would not fit their disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/job_cost.h"
#include "engine/result_format.h"
#include "engine_names.h"

namespace plate_ctl {

// How long a Runge-Kutta step of a whole job (its shooting and its table)
// takes on this machine: measured once a process by a small job, the first
// time it is asked for.
double seconds_per_step();

// The share of a job's time (its results in `format`) that the shooting for
// its boundary values takes, before the first row of its table: from the
// small job of seconds_per_step. 0 for a boundary type that does not shoot.
double shooting_share(const job_estimate& job, result_format format, std::int32_t boundary_type);

// How long writing a row of the results in `format` takes beyond the
// solver's table: measured once a process on the small job's rows (0 for
// the table itself).
double seconds_per_row(result_format format);

// The CPU time of a job whose results come in `format`: its steps and rows
// at the speeds measured.
double estimated_seconds(const job_estimate& job, result_format format);

// A file that a command is about to write, and the bytes it will take.
// `replaced` is what an existing file of that name gives back when it is
// removed before the new one is written.
struct planned_output {
    std::filesystem::path file;
    std::uint64_t bytes = 0;
    std::uint64_t replaced = 0;
};

// `file` about to be written with `bytes`, given back what it holds now.
planned_output planned(const std::filesystem::path& file, std::uint64_t bytes);

// On a terminal only (`terminal`: standard error is one), before a job
// estimated above long_job_seconds: says what it will take. For a job,
// "solve: this job takes about 44 s of CPU time on this machine; its table:
// 10000001 rows, about 650 MB as CSV".
void announce_long_job(const std::string& command, const job_estimate& job,
                       result_format format, bool terminal);

// Refuses (status 2, before anything is written) outputs that would not fit
// the free space of their file systems; outputs on one file system count
// together. With `force`, a warning instead. `command` starts the message.
void refuse_outputs_that_do_not_fit(const std::vector<planned_output>& outputs, bool force,
                                    const std::string& command);

}  // namespace plate_ctl
