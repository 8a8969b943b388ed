#include "sys/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "sys/ctl_error.h"
#include "sys/file_io.h"
#include "sys/host_facts.h"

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

// Runs in the process that is to become the program; never returns.
[[noreturn]] void become_program(const spawn_request& request, char* const* argv, int report_fd) {
    const child_report report{getpid()};
    // Nothing is to be done here when the parent has gone.
    (void)write_fully(report_fd, &report, sizeof report);

    int step = 0;
    if (::chdir(request.cwd.c_str()) == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
            if (request.detached) {
                ::dup2(request.error_fd >= 0 ? request.error_fd : null_fd, STDERR_FILENO);
            }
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
        signal(SIGXFSZ, SIG_DFL);
        sigset_t no_signals;
        sigemptyset(&no_signals);
        sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        step = 1;
        ::execvp(argv[0], argv);
    }
    const child_failure failure{step, errno};
    (void)write_fully(report_fd, &failure, sizeof failure);
    _exit(127);
}

}  // namespace

std::optional<int> reap(pid_t pid) {
    int status = 0;
    if (retry_on_eintr([&] { return ::waitpid(pid, &status, 0); }) < 0) return std::nullopt;
    return status;
}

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
            (void)write_fully(pipe_fds[1], &none, sizeof none);
            (void)write_fully(pipe_fds[1], &failure, sizeof failure);
        }
        _exit(0);
    }
    ::close(pipe_fds[1]);

    child_report report{-1};
    child_failure failure{0, 0};
    const bool reported = read_fully(pipe_fds[0], &report, sizeof report) == sizeof report;
    const bool failed = read_fully(pipe_fds[0], &failure, sizeof failure) == sizeof failure;
    ::close(pipe_fds[0]);
    // The intermediate process of a detached start has exited; so has the
    // failed program's process, which is reaped too unless another process
    // is its parent.
    if (request.detached || !reported || failed) reap(child);

    if (!reported || failed) {
        std::string what = "cannot start " + request.argv[0];
        if (failed && failure.step == 0)
            what = "cannot enter " + request.cwd.string() + " to run " + request.argv[0];
        if (failed && failure.step == 1) what = "cannot run " + request.argv[0];
        throw system_failure(what, failed ? failure.error_number : EIO);
    }
    return report.pid;
}

int wait_for_child(pid_t pid) {
    const std::optional<int> status = reap(pid);
    if (!status) return 128;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) return 128 + WTERMSIG(*status);
    return 128;
}

unsigned long long process_start_time(pid_t pid) {
    const std::optional<process_facts> facts = read_process_facts(pid);
    return facts ? facts->start_time : 0;
}

bool process_running(pid_t pid, unsigned long long start_time) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    const std::optional<process_facts> facts = read_process_facts(pid);
    // Without a process table, existence is all that can be known.
    if (!facts) return !process_table_readable();
    if (facts->state == 'Z' || facts->state == 'X') return false;
    return start_time == 0 || facts->start_time == start_time;
}

}  // namespace plate_ctl
