#include "sys/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "sys/ctl_error.h"

namespace plate_ctl {

namespace {

// What the child reports through the pipe: the id of the process that execs,
// then, only when a step fails, the step and its errno.
struct child_report {
    pid_t pid;
};
struct child_failure {
    int step;  // 0: chdir, 1: exec, 2: fork
    int error_number;
};

void write_exact(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// Reads up to `size` bytes; the count read, which is short only at end of file.
std::size_t read_exact(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Runs in the process that is to become the program; never returns.
[[noreturn]] void become_program(const spawn_request& request, char* const* argv, int report_fd) {
    const child_report report{getpid()};
    write_exact(report_fd, &report, sizeof report);

    int step = 0;
    if (::chdir(request.cwd.c_str()) == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
            if (request.detached) ::dup2(null_fd, STDERR_FILENO);
            if (null_fd > STDERR_FILENO) ::close(null_fd);
        }
        // Nothing else of plate_ctl's stays open in the program.
        const long open_max = sysconf(_SC_OPEN_MAX);
        const int last = open_max > 0 && open_max < 4096 ? static_cast<int>(open_max) : 4096;
        for (int fd = STDERR_FILENO + 1; fd < last; ++fd) {
            if (fd != report_fd) ::close(fd);
        }
        // Signal handling as a fresh program has it, whatever plate_ctl inherited.
        signal(SIGPIPE, SIG_DFL);
        sigset_t no_signals;
        sigemptyset(&no_signals);
        sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        step = 1;
        ::execvp(argv[0], argv);
    }
    const child_failure failure{step, errno};
    write_exact(report_fd, &failure, sizeof failure);
    _exit(127);
}

}  // namespace

pid_t spawn(const spawn_request& request) {
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    for (const std::string& word : request.argv) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw system_failure("cannot start " + request.argv[0], errno);
    // The pipe's write end closes on a successful exec, so end of file after
    // the report means the program runs.
    const pid_t child = ::fork();
    if (child < 0) {
        const int fork_error = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw system_failure("cannot start " + request.argv[0], fork_error);
    }
    if (child == 0) {
        ::close(pipe_fds[0]);
        if (!request.detached) become_program(request, argv.data(), pipe_fds[1]);
        // A new session has no controlling terminal; the second fork leaves a
        // process that is no session leader and can never gain one, and whose
        // parent is gone, so it is nobody's child here.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) become_program(request, argv.data(), pipe_fds[1]);
        if (grandchild < 0) {
            const child_report none{-1};
            const child_failure failure{2, errno};
            write_exact(pipe_fds[1], &none, sizeof none);
            write_exact(pipe_fds[1], &failure, sizeof failure);
        }
        _exit(0);
    }
    ::close(pipe_fds[1]);

    child_report report{-1};
    child_failure failure{0, 0};
    const bool reported = read_exact(pipe_fds[0], &report, sizeof report) == sizeof report;
    const bool failed = read_exact(pipe_fds[0], &failure, sizeof failure) == sizeof failure;
    ::close(pipe_fds[0]);
    if (request.detached) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

    if (!reported || failed) {
        // The failed program's process has exited; reap it unless another
        // process is its parent.
        if (!request.detached) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        std::string what = "cannot start " + request.argv[0];
        if (failed && failure.step == 0)
            what = "cannot enter " + request.cwd.string() + " to run " + request.argv[0];
        if (failed && failure.step == 1) what = "cannot run " + request.argv[0];
        throw system_failure(what, failed ? failure.error_number : EIO);
    }
    return report.pid;
}

int wait_for_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 128;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128;
}

namespace {

// The state letter and the start time from /proc/PID/stat; false when the
// file cannot be read.
bool read_proc_stat(pid_t pid, char& state, unsigned long long& start_time) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text)) return false;
    // The command name in parentheses may hold spaces; fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::string skipped;
    fields >> state;
    // Fields 4 to 21 come before the start time, field 22.
    for (int field = 4; field <= 21; ++field) fields >> skipped;
    fields >> start_time;
    return static_cast<bool>(fields);
}

}  // namespace

unsigned long long process_start_time(pid_t pid) {
    char state = 0;
    unsigned long long start_time = 0;
    return read_proc_stat(pid, state, start_time) ? start_time : 0;
}

bool process_running(pid_t pid, unsigned long long start_time) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    char state = 0;
    unsigned long long actual = 0;
    // Without /proc, existence is all that can be known.
    if (!read_proc_stat(pid, state, actual)) return ::access("/proc/self/stat", R_OK) != 0;
    if (state == 'Z' || state == 'X') return false;
    return start_time == 0 || actual == start_time;
}

}  // namespace plate_ctl
