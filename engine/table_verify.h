// Whether a received table is the whole, well-formed table of the job that
// was asked for. Two checks, each naming the first line found wrong:
//
// - the structure, against the job's parameters: the exact header bytes;
//   exactly interval_count sampled rows of seven fields (none when the count
//   is 0 or less), then a final row of six; every line ending in CR LF; every
//   field a number as the solver prints it with "%f" (fixed point, six
//   decimals; the C library's spellings of infinities and NaNs are reported
//   as such); the first radius the start radius as printed (for boundary
//   types 0, 1 and 2, whose shooting starts there; the others go on from
//   where the solver's last job left the radius); the radii moving from the
//   start radius towards the end radius; no NUL byte; nothing after
//   the final row;
// - the bytes, against the same job computed in this process by the solver's
//   own code (solve_job), for the boundary types whose shooting sets the
//   whole start state (0, 1 and 2); type 3 and others continue from whatever
//   job the solver ran before, which no other process can know.
#pragma once

#include <optional>
#include <string>

#include "engine/solve_job.h"

namespace plate {

// The first line of a table found wrong.
struct table_fault {
    long long line = 0;   // from 1 at the header
    std::string problem;  // what is wrong with it
    std::string holds;    // what it holds, quoted and cut to a readable length;
                          // "nothing" where the table ends before it
};

// The fault in words: `line 5 (sampled row 4 of 10) holds "...": problem`.
std::string describe(const table_fault& fault);

// The structural check; nothing when the table passes it. The rows expected
// are those the solver writes for the interval count: one every tenth of its
// 32-bit step count, so a count that wraps expects what the solver gives.
// With `non_finite_allowed`, the C library's spellings of infinities and
// NaNs pass as numbers (for a caller that reports them on its own).
std::optional<table_fault> check_table_structure(const std::string& table,
                                                 const job_parameters& job,
                                                 bool non_finite_allowed = false);

// The structural check of a table on its own, with no parameters to hold it
// against (plot): the interval count is the count of its sampled rows, the
// start and end radii those of its first and last rows, and NaNs and
// infinities pass. A table as `run` prints it (the header in UTF-8, LF line
// ends) is checked as the bytes it stands for. So a cut table, a row that
// lost fields, NUL bytes or anything after the final row are found, each by
// its line.
std::optional<table_fault> check_table_alone(const std::string& table);

// The first line where two tables differ.
struct table_difference {
    long long line = 0;    // from 1 at the header
    std::string received;  // that line of the table received, quoted and cut
    std::string expected;  // that line of the table computed here, likewise
};

// The difference in words: `line 7 holds "..." where this job gives "..."`.
std::string describe(const table_difference& difference);

// The first line where `received` and `expected` differ, byte for byte, line
// ends included; nothing when they are the same bytes.
std::optional<table_difference> first_difference(const std::string& received,
                                                 const std::string& expected);

// Whether this process can compute the very table the solver writes for the
// job: boundary types 0, 1 and 2.
bool can_recompute(const job_parameters& job);

// Computes the job of `parameter_file` with solve_job and compares its table
// with `received`; nothing when they are the same bytes. Only for a job that
// can_recompute; any other throws a failure.
std::optional<table_difference> compare_with_own_solve(const std::string& received,
                                                       const prepared_job& job);
std::optional<table_difference> compare_with_own_solve(const std::string& received,
                                                       const std::string& parameter_file);
// The same comparison, leaving the job computed here in `solved` for a
// caller that also needs its full-precision rows.
std::optional<table_difference> compare_with_own_solve(const std::string& received,
                                                       const prepared_job& job,
                                                       solved_job& solved);

// `bytes` quoted for a message (non-printable bytes as \xHH) and, when longer
// than `shown` bytes, cut there with the full length added.
std::string quoted_cut(const std::string& bytes, std::size_t shown = 100);

}  // namespace plate
