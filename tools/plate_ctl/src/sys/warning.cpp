#include "sys/warning.h"

#include <cstdio>

namespace plate_ctl {

void warn(const std::string& text) { std::fprintf(stderr, "plate_ctl: warning: %s\n", text.c_str()); }

}  // namespace plate_ctl
