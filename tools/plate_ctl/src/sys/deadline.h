// Timeouts given in seconds, as the command line has them, and the pause of
// every loop that waits by looking again.
#pragma once

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

namespace plate_ctl {

using clock_type = std::chrono::steady_clock;

// How long a waiting loop sleeps between two looks at a file, a lock or a
// process: often against the solver's one-second period, cheap for the file
// system.
constexpr auto poll_period = std::chrono::milliseconds(20);

// The time `seconds` from now. Longer than about 30 years counts as 30 years,
// which the clock's 64-bit count of nanoseconds still holds.
inline clock_type::time_point deadline_after(double seconds) {
    const double bounded = std::min(std::max(seconds, 0.0), 1e9);
    return clock_type::now() +
           std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(bounded));
}

// The seconds since `start` on the same clock.
inline double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// "30 s", "0.5 s": a timeout as messages write it.
inline std::string seconds_text(double seconds) {
    std::ostringstream out;
    out << seconds << " s";
    return out.str();
}

}  // namespace plate_ctl
