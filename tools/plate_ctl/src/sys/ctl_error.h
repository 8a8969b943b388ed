// plate_ctl's error, the engine's: a message for standard error and the exit
// status that goes with it.
#pragma once

#include <string>

#include "engine/plate_error.h"
#include "engine_names.h"

namespace plate_ctl {

using ctl_error = plate::plate_error;

// A failure (status 1) whose message ends with the text of `error_number`.
ctl_error system_failure(const std::string& what, int error_number);

}  // namespace plate_ctl
