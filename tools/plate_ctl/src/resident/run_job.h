// One job through the flag file: the parameters in, the table out.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace plate_ctl {

struct job_request {
    std::filesystem::path dir;                    // the solver's working directory
    std::string parameter_file;                   // the bytes of "IN_FM.txt"
    std::optional<std::filesystem::path> output;  // copy the table's bytes here ("-": stdout)
    double timeout_seconds = 30;                  // for the lock, a job in flight and the answer
    bool show_progress = false;                   // standard error is a terminal
    bool no_wait = false;                         // fail at once when DIR is locked
    bool force = false;                           // send parameters that the checks refuse
};

// Runs one job in `request.dir` and returns the table's bytes:
// 1. takes the directory's lock (dir_lock.h), within the timeout;
// 2. fails at once when the pid file names a solver that has ended;
// 3. when a job asked for earlier is still in flight (the flag reads "1"),
//    or a reset is pending ("3"), waits for the solver's answer to it first;
// 4. removes the previous table, writes "IN_FM.txt" and "1";
// 5. waits for the solver's own answer: "2" (the job ran), "0" (it did not:
//    a reset came first) or the end of the solver. A "3", "Z" or any other
//    byte written over the "1" by someone else does not end the wait, since
//    the solver may already run the job and will answer it with "2".
// Throws a failure that says which of these happened, naming the directory
// and what the flag holds; a solver that runs but does not answer in time is
// called busy. SIGINT or SIGTERM throws `interrupted`, saying whether a job
// was left running.
std::string run_resident_job(const job_request& request);

// Checks the parameters (refusing with status 2 and writing nothing, unless
// `force`), runs the job and delivers the table: to `request.output` byte for
// byte, or to standard output as text (see table_as_text). A table that holds
// a NaN or an infinity is delivered and then reported as a failure (status 1).
// Warnings go to standard error.
// `deliver`, when given, takes the table's bytes instead (exports, plots).
using table_delivery = std::function<void(const std::string& table)>;
void run_and_deliver(const job_request& request, const table_delivery& deliver = {});

}  // namespace plate_ctl
