// Warnings on standard error, in the one form every command uses:
// "plate_ctl: warning: TEXT".
#pragma once

#include <string>

namespace plate_ctl {

// Prints one warning line on standard error.
void warn(const std::string& text);

}  // namespace plate_ctl
