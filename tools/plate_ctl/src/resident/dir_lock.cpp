#include "resident/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "sys/ctl_error.h"
#include "sys/deadline.h"
#include "sys/file_io.h"
#include "sys/interrupt.h"

namespace plate_ctl {

const char lock_file_name[] = ".plate_ctl.lock";

namespace {

// The holder's line, "4242 run", as words for a message.
std::string holder_text(const std::string& line) {
    std::istringstream fields(line);
    long long pid = 0;
    std::string command;
    if (!(fields >> pid >> command) || pid <= 0) return "another plate_ctl command";
    return "plate_ctl " + command + " (pid " + std::to_string(pid) + ")";
}

std::string holder_of_file(const std::filesystem::path& file) {
    try {
        const std::optional<std::string> text = read_file_if_present(file);
        return holder_text(text ? *text : "");
    } catch (const ctl_error&) {
        return "another plate_ctl command";
    }
}

}  // namespace

dir_lock::dir_lock(const std::filesystem::path& dir, const std::string& command,
                   const lock_wait& wait) {
    const std::filesystem::path file = dir / lock_file_name;
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A lock file that this user may not write is still one to lock.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw system_failure("cannot lock " + dir.string() + " (" + file.string() + ")", errno);

    const auto start = clock_type::now();
    const auto deadline = deadline_after(wait.timeout_seconds);
    bool said = false;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int lock_error = errno;
            ::close(fd_);
            fd_ = -1;
            throw system_failure("cannot lock " + file.string(), lock_error);
        }
        const std::string holder = holder_of_file(file);
        if (wait.no_wait) {
            ::close(fd_);
            fd_ = -1;
            throw ctl_error(exit_failed, dir.string() + " is in use by " + holder +
                                             " (--no-wait: not waiting for it)");
        }
        if (clock_type::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            throw ctl_error(exit_failed, dir.string() + " is still in use by " + holder +
                                             " after " + seconds_text(wait.timeout_seconds));
        }
        try {
            throw_if_interrupted("interrupted while waiting for " + holder + " to finish in " +
                                 dir.string() + "; nothing was done");
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            throw;
        }
        if (wait.show_waiting && !said) {
            std::fprintf(stderr, "plate_ctl: waiting for %s to finish in %s\n", holder.c_str(),
                         dir.c_str());
            said = true;
        }
        std::this_thread::sleep_for(poll_period);
    }
    waited_ = std::chrono::duration<double>(clock_type::now() - start).count();
    // Who holds it, for the others. A lock file that cannot be written (opened
    // read-only) still locks; it just names nobody.
    const std::string line = std::to_string(::getpid()) + " " + command + "\n";
    if (::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, line.data(), line.size(), 0) < 0) {
        // Named nobody; the lock holds all the same.
    }
}

dir_lock::~dir_lock() { release(); }

void dir_lock::release() {
    if (fd_ < 0) return;
    // Nobody holds it now: the file no longer names a holder. A file that
    // cannot be emptied names one whom the lock no longer shows as holding.
    if (::ftruncate(fd_, 0) != 0) {
        // The lock is let go all the same.
    }
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> lock_holder(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / lock_file_name;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (!held) return std::nullopt;
    return holder_of_file(file);
}

}  // namespace plate_ctl
