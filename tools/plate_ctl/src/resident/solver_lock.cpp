#include "resident/solver_lock.h"

#include <charconv>
#include <limits>
#include <string>

#include "sys/lock_file.h"

namespace plate_ctl {

const char solver_lock_file_name[] = ".plate_solver.lock";

std::optional<pid_t> pid_in_lock_file(const std::string& bytes) {
    long long pid = 0;
    const char* end = bytes.data() + bytes.size();
    const auto [next, error] = std::from_chars(bytes.data(), end, pid);
    if (error != std::errc() || next == bytes.data()) return std::nullopt;
    // The solver writes its pid and a line feed.
    if (next != end && *next != '\n' && *next != '\r') return std::nullopt;
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

solver_lock_reading read_solver_lock(const std::filesystem::path& dir) {
    // The solver writes its pid and a line feed; a pid takes at most 10 digits.
    const lock_reading lock = probe_lock(dir / solver_lock_file_name, 32);
    solver_lock_reading reading;
    switch (lock.state) {
        case lock_state::absent: reading.status = solver_lock_status::absent; break;
        case lock_state::free: reading.status = solver_lock_status::free; break;
        case lock_state::held: reading.status = solver_lock_status::held; break;
        // A solver that finds no regular file under the name runs unguarded.
        case lock_state::not_regular:
        case lock_state::unknown: reading.status = solver_lock_status::unknown; break;
    }
    if (!lock.head.empty()) reading.pid = pid_in_lock_file(lock.head);
    return reading;
}

}  // namespace plate_ctl
