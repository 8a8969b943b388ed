#include "resident/solver_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <string>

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
    solver_lock_reading reading;
    const std::filesystem::path file = dir / solver_lock_file_name;
    // Not waiting for a FIFO's other end; only a regular file is a lock file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reading.status = errno == ENOENT ? solver_lock_status::absent : solver_lock_status::unknown;
        return reading;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        reading.status = solver_lock_status::unknown;
        return reading;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        ::flock(fd, LOCK_UN);
        reading.status = solver_lock_status::free;
    } else {
        reading.status =
            errno == EWOULDBLOCK ? solver_lock_status::held : solver_lock_status::unknown;
    }
    char bytes[32];
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    ::close(fd);
    if (got > 0) reading.pid = pid_in_lock_file(std::string(bytes, static_cast<std::size_t>(got)));
    return reading;
}

}  // namespace plate_ctl
