// The one error type of the plate computations: a message for the user and
// the exit status that a command ending on it gives.
#pragma once

#include <stdexcept>
#include <string>

namespace plate {

// Exit statuses: the command did what was asked; it could not (a job that did
// not complete, a tolerance that cannot be met, a file that could not be
// written); or what was asked was wrong and nothing was done.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

class plate_error : public std::runtime_error {
public:
    plate_error(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

}  // namespace plate
