// One job through the flag file: the parameters in, the table out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plate_ctl {

struct job_request {
    std::filesystem::path dir;                    // the solver's working directory
    std::string parameter_file;                   // the bytes of "IN_FM.txt"
    std::optional<std::filesystem::path> output;  // copy the table's bytes here, not to stdout
    double timeout_seconds = 30;
    bool show_progress = false;  // elapsed time on standard error
};

// Removes the previous table, writes "IN_FM.txt" and "1", and waits for "2";
// a flag that is missing or momentarily empty means "not yet". Returns the
// table's bytes. Throws a failure when the answer does not come within the
// timeout, when the flag turns to anything but "1" or "2" (the request was
// overwritten: a reset, a stop or a solver starting), or when the answer comes
// without a table (the solver could not read the parameters or write the
// table). Messages name the directory and what the flag holds.
std::string run_job(const job_request& request);

// Runs the job and delivers the table: to `request.output` byte for byte, or
// to standard output as text (see table_as_text).
void run_and_deliver(const job_request& request);

}  // namespace plate_ctl
