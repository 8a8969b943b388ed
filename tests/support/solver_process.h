// Runs the real solver executable in a directory, as the controlling program
// beside it would, for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plate_test {

class solver_process {
public:
    // Starts `executable` with `dir` as its working directory (through the
    // emulator that PLATE_TEST_EMULATOR names, in a cross build's tests);
    // its standard error goes to `error_file` and its standard output to
    // `output_file` when they are named, and `arguments` follow its name.
    solver_process(const std::string& executable, const std::filesystem::path& dir,
                   const std::filesystem::path& error_file = {},
                   const std::vector<std::string>& arguments = {},
                   const std::filesystem::path& output_file = {});
    // Kills the process if it still runs.
    ~solver_process();
    solver_process(const solver_process&) = delete;
    solver_process& operator=(const solver_process&) = delete;

    // Waits for the process to end; its exit status, or nothing if it did not
    // end within `timeout` or was ended by a signal.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);

    // Ends the process at once with SIGKILL and reaps it.
    void kill();

    bool running();

    // The process id (of the emulator, in a cross build's tests).
    int pid() const { return pid_; }

    // Stops the process with SIGSTOP and returns once it is stopped, so that
    // what it has written can be looked at while it does nothing; false if it
    // had ended. resume() lets it go on.
    bool pause();
    void resume();

    // Its CPU time so far, user and system, or nothing once it has ended: a
    // measure of its progress that load on the machine does not stretch.
    std::optional<std::chrono::nanoseconds> cpu_time();

private:
    int pid_;
    bool reaped_ = false;
};

// Polls the first byte of `dir`/flag.txt until it equals `code`; false on timeout.
bool wait_for_flag(const std::filesystem::path& dir, char code, std::chrono::milliseconds timeout);

// Why the user `uid` (primary group `gid`, no other groups) cannot search
// every directory from the root down to `dir`, `dir` included, as exec and
// chdir need; empty when it can. Only the permission bits are looked at.
std::string unreachable_for(const std::filesystem::path& dir, uid_t uid, gid_t gid);

// Makes a fresh directory (mode 0755) that the user can reach, under the
// first of the temporary directory, /tmp, /var/tmp and /dev/shm whose every
// directory on the way that user may search (and, `to_run_programs`, that is
// not mounted noexec). Returns the directory, or nothing with `why` telling
// what blocked each candidate.
std::optional<std::filesystem::path> make_dir_reachable_by(uid_t uid, gid_t gid, std::string& why,
                                                           bool to_run_programs = false);

// Copies an executable into a fresh directory that the user can reach and
// run it from, whatever the permissions of the checkout, the build folder or
// $HOME; removes it again when dropped. `path()` is empty and `why()` tells
// the reason when no such directory could be made.
class staged_executable {
public:
    staged_executable(const std::filesystem::path& executable, uid_t uid, gid_t gid);
    ~staged_executable();
    staged_executable(const staged_executable&) = delete;
    staged_executable& operator=(const staged_executable&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& why() const { return why_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::string why_;
};

}  // namespace plate_test
