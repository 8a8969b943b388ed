// One job delivered through the resident solver's process and its flag file:
// the parameters in, the table out. (The solver's own job, the one it runs
// when it reads "1", is the core's run_job.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/parameter_check.h"
#include "engine/solve_job.h"
#include "engine_names.h"
#include "resident/dir_lock.h"

namespace plate_ctl {

// Whether a received table is also compared, byte for byte, with the same job
// computed in this process (boundary types 0, 1 and 2): by default up to
// `automatic_comparison_limit` intervals (well under a second of work),
// always, or never. The structural check is made every time.
enum class table_comparison { automatic, always, never };
constexpr std::int32_t automatic_comparison_limit = 100000;

// The copy of the parameter file of the last job that plate_ctl asked for in
// a directory and has not collected yet, beside its lock, is
// request_copy_name (dir_lock.h): what `wait` checks that job's table against.

// What a job is expected to cost, for the progress line of a long one.
struct job_expectation {
    double seconds = 0;             // the solver's CPU time for the whole job
    double shooting_share = 0;      // of it, the shooting before the first row
    std::uint64_t table_bytes = 0;  // "OUT_M.xls" when complete
};

struct job_request {
    std::filesystem::path dir;                    // the solver's working directory
    prepared_job job;                             // "IN_FM.txt": its bytes and what they hold
    parameter_report checked;                     // the checks of those parameters
    double timeout_seconds = 30;                  // for the lock, a job in flight and the answer
    bool show_progress = false;                   // standard error is a terminal
    // For a job estimated long: its progress line replaces the elapsed time
    // while the solver works on it (with show_progress only).
    std::optional<job_expectation> expected;
    bool no_wait = false;                         // fail at once when DIR is locked
    bool force = false;                           // send parameters that the checks refuse
    table_comparison comparison = table_comparison::automatic;
    unit_system units = unit_system::n_mm;        // what --units names, for the table's advice
};

// Refuses a case job (a plate by its edges and loads, plate_case.h) with
// status 2, naming `command`: the resident solver reads lines 2 to 10 alone
// and would compute its load and boundary types instead, so such a job is
// never handed to it; plate_ctl solve computes it.
void refuse_case_job(const prepared_job& job, const std::string& command);

// The rows of a job as this process computed it to compare with the table
// received (verify_received_table), every value at full precision; nothing
// when the table was not compared.
using own_solved_rows = std::optional<std::vector<table_row>>;

// Refuses the job on its checks (`request.checked`: status 2 and nothing
// written, unless `force`), then, holding the directory's lock (dir_lock.h,
// within the timeout) until the request is forgotten:
// 1. fails at once when the pid file names a solver that has ended (or that
//    is no solver of the directory, solver_control.h);
// 2. when a job asked for earlier is still in flight (the flag reads "1"),
//    or a reset is pending ("3"), waits for the solver's answer to it first;
// 3. removes the previous table (failing, with the reason and nothing asked
//    for, when it cannot be removed), keeps a copy of the parameters beside
//    the lock (request_copy_name), writes "IN_FM.txt" and "1";
// 4. waits for the solver's own answer: "2" (the job ran), "0" (it did not:
//    a reset came first) or the end of the solver. A "3", "Z" or any other
//    byte written over the "1" by someone else does not end the wait, since
//    the solver may already run the job and will answer it with "2". A byte
//    that is no code of the protocol there means that another program wrote
//    over the request: the run fails at once, the request lost;
// 5. fails when IN_FM.txt no longer holds the request (another program
//    changed it meanwhile), at any size of job;
// 6. verifies the table (verify_received_table), hands its bytes to
//    `deliver` with the rows that the verification computed here, if it did,
//    and only then forgets the request.
// Every failure names the directory and what the flag holds; a solver that
// runs but does not answer in time is called busy. SIGINT or SIGTERM throws
// `interrupted`, saying whether a job was left running. A table that fails
// the verification is not delivered (status 1). A table that holds a NaN or
// an infinity is delivered and then reported as a failure (status 1).
// Warnings go to standard error.
using table_delivery =
    std::function<void(const std::string& table, const own_solved_rows& own_rows)>;
void run_and_deliver_resident_job(const job_request& request, const table_delivery& deliver);

// Refuses (status 2) a comparison that `always` asks for and that cannot be
// made: a job whose boundary type continues from the solver's last job.
void check_comparison_possible(const job_parameters& job, table_comparison comparison);

// Throws a failure (status 1) unless `table` is the whole, well-formed table
// of `job` and, where compared, the very bytes that job gives here; the
// message names the first line found wrong and says that the solver's table
// stays in `dir`. Returns the rows of the job computed here, where it was
// compared.
own_solved_rows verify_received_table(const std::filesystem::path& dir, const std::string& table,
                           const prepared_job& job, table_comparison comparison);

// What `plate_ctl wait` does: holding the directory's lock (within
// `timeout_seconds`) until the job is delivered, takes the job that plate_ctl
// asked for in `dir` and has not collected, waits for its answer (a "1", or a
// "3" or "Z" written over it, while a solver runs to answer it), checks that
// IN_FM.txt still holds that request, verifies the table against the copy
// of the request, hands it to `deliver` and only then forgets the request,
// so a delivery that fails leaves the job to be collected again. A complete
// table under a "Z" or "3" (the answer written over by a stop or a reset
// after it came) is collected as an answer. Throws a failure when no such job
// is in flight or answered, when its solver ends before it answers (or has
// ended), or when the time runs out.
struct collected_job {
    std::string table;
    prepared_job job;  // the copy of the request, as the solver read it
    own_solved_rows own_rows;
};
using collected_delivery = std::function<void(const collected_job& job)>;
collected_job collect_and_deliver_resident_job(const std::filesystem::path& dir,
                                               double timeout_seconds, bool no_wait,
                                               bool show_progress, table_comparison comparison,
                                               const collected_delivery& deliver);

// The NaN and infinity check and warnings of a delivered table of `job`
// (status 1 when it holds a NaN or an infinity); `checked` is what the checks
// said of the job's parameters, for the likely cause of a failure, and
// `units` those that --units names, which the advice of a column of few
// digits follows (units_of_values).
void report_table_values(const std::string& table, const prepared_job& job, unit_system units,
                         const parameter_report& checked);

}  // namespace plate_ctl
