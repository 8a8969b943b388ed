#include "resident/dir_lock.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "sys/atomic_file.h"
#include "sys/ctl_error.h"
#include "sys/deadline.h"
#include "sys/interrupt.h"
#include "sys/lock_file.h"

namespace plate_ctl {

const char lock_file_name[] = ".plate_ctl.lock";
const char pid_file_name[] = ".plate_ctl.pid";
const char request_copy_name[] = ".plate_ctl.request";

namespace {

// The holder's line, "4242 run", as words for a message.
std::string holder_text(const std::string& line) {
    std::istringstream fields(line);
    long long pid = 0;
    std::string command;
    if (!(fields >> pid >> command) || pid <= 0) return "another plate_ctl command";
    return "plate_ctl " + command + " (pid " + std::to_string(pid) + ")";
}

// The holder's line is short: a pid and a command's name.
constexpr std::size_t holder_line_size = 64;

ctl_error no_lock_file(const std::filesystem::path& dir, const std::filesystem::path& file,
                       const std::string& kind) {
    return ctl_error(exit_failed, "cannot lock " + dir.string() + ": " + file.string() + " is " +
                                      kind +
                                      ", not a regular file; nothing was done (remove it, and "
                                      "the next command makes the lock file anew)");
}

}  // namespace

dir_lock::dir_lock(const std::filesystem::path& dir, const std::string& command,
                   const lock_wait& wait)
    : file_(dir / lock_file_name, lock_file_use::take) {
    const std::filesystem::path file = dir / lock_file_name;
    if (!file_.not_regular().empty()) throw no_lock_file(dir, file, file_.not_regular());
    if (!file_.is_open()) {
        throw system_failure("cannot lock " + dir.string() + " (" + file.string() + ")",
                             file_.error());
    }

    const auto start = clock_type::now();
    const auto deadline = deadline_after(wait.timeout_seconds);
    bool said = false;
    for (;;) {
        const lock_file::attempt attempt = file_.try_lock(true);
        if (attempt == lock_file::attempt::taken) break;
        // The file closes as the constructor throws.
        if (attempt == lock_file::attempt::failed) {
            throw system_failure("cannot lock " + file.string(), errno);
        }
        const std::string holder = holder_text(file_.head(holder_line_size));
        if (wait.no_wait) {
            throw ctl_error(exit_failed, dir.string() + " is in use by " + holder +
                                             " (--no-wait: not waiting for it)");
        }
        if (clock_type::now() >= deadline) {
            throw ctl_error(exit_failed, dir.string() + " is still in use by " + holder +
                                             " after " + seconds_text(wait.timeout_seconds));
        }
        throw_if_interrupted("interrupted while waiting for " + holder + " to finish in " +
                             dir.string() + "; nothing was done");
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
    if (!file_.replace_contents(std::to_string(::getpid()) + " " + command + "\n")) {
        // Named nobody; the lock holds all the same.
    }
    // Every file of plate_ctl's own in DIR is written under this lock, so a
    // temporary of one whose writer has ended is nobody's: a command killed
    // mid-write left it.
    remove_abandoned_temporaries(dir, {pid_file_name, request_copy_name});
}

dir_lock::~dir_lock() { release(); }

void dir_lock::release() {
    if (!file_.is_open()) return;
    // Nobody holds it now: the file no longer names a holder. A file that
    // cannot be emptied names one whom the lock no longer shows as holding.
    if (!file_.empty_contents()) {
        // The lock is let go all the same.
    }
    file_.close();
}

dir_lock_reading read_dir_lock(const std::filesystem::path& dir) {
    const lock_reading lock = probe_lock(dir / lock_file_name, holder_line_size);
    dir_lock_reading reading;
    reading.not_regular = lock.not_regular;
    if (lock.state == lock_state::held) reading.holder = holder_text(lock.head);
    return reading;
}

}  // namespace plate_ctl
