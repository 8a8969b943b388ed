// The one error type of plate_ctl: a message for standard error and the exit
// status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace plate_ctl {

// Exit statuses: the command did what was asked; it could not (a job that did
// not complete, no answer in time, a file that could not be written); or its
// arguments were wrong and nothing was done.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

class ctl_error : public std::runtime_error {
public:
    ctl_error(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A failure (status 1) whose message ends with the text of `error_number`.
ctl_error system_failure(const std::string& what, int error_number);

}  // namespace plate_ctl
