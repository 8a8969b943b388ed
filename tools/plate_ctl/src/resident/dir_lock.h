// One plate_ctl command at a time in a solver's directory: every command that
// writes there holds an exclusive flock(2) lock on ".plate_ctl.lock" for the
// whole of its work. The kernel drops the lock when the holder ends, however
// it ends, so a crash never leaves the directory locked. The holder writes its
// pid and command into the file, for the messages of those who find it held.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "sys/lock_file.h"

namespace plate_ctl {

extern const char lock_file_name[];

// plate_ctl's own files in a solver's directory besides the lock, each
// written whole (atomic_file.h) and only under the directory's lock: the pid
// file of the solver that start launched (solver_control.h), and the copy of
// the last request that run asked for and has not collected (resident_job.h).
extern const char pid_file_name[];
extern const char request_copy_name[];

struct lock_wait {
    double timeout_seconds = 30;  // how long to wait for the holder
    bool no_wait = false;         // fail at once when the lock is held
    bool show_waiting = false;    // say on standard error what is waited for
};

class dir_lock {
public:
    // Takes the lock of `dir` for `command` ("run", "stop"...). Throws a
    // failure naming the directory and the holder when it is held and
    // `no_wait` is set or the timeout passes, and `interrupted` on SIGINT or
    // SIGTERM while it waits. A directory, a FIFO or a device under the lock
    // file's name is refused at once (status 1), without waiting for it.
    dir_lock(const std::filesystem::path& dir, const std::string& command, const lock_wait& wait);
    ~dir_lock();
    dir_lock(const dir_lock&) = delete;
    dir_lock& operator=(const dir_lock&) = delete;

    // Lets go at once (the destructor then does nothing).
    void release();

    // Seconds spent waiting for the lock.
    double waited_seconds() const { return waited_; }

private:
    lock_file file_;
    double waited_ = 0;
};

// The lock of `dir` as the others see it: who holds it now, as "plate_ctl run
// (pid 4242)", or nobody; or what its name holds that is no lock file, which
// no command can lock ("a FIFO", "a directory").
struct dir_lock_reading {
    std::optional<std::string> holder;
    std::string not_regular;
};
dir_lock_reading read_dir_lock(const std::filesystem::path& dir);

}  // namespace plate_ctl
