/*
 * Runs plate_ctl as a child process for tests, captures what it writes and how it ends, and
 * supplies helpers for watching processes and building argument lists. A blocking run goes through
 * run_with, which spawns the child and collects its output at once. ctl_process splits those two
 * steps, so a test can act on the running child between construction and finish. Both routes share
 * spawn_ctl and collect, and the read ends opened by the caller are closed in collect. The process
 * helpers take a plain pid and get their answers from signal 0 and /proc.
 */
#include "ctl_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace ctl_test {

// Directory iteration has no set order, so the names are sorted to make comparisons repeatable.
// Subdirectories are listed by name but not entered.
std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

using clock_type = std::chrono::steady_clock;

// Starts plate_ctl in `cwd` with its standard output and error on the given
// write ends, which the parent then closes; standard input is /dev/null.
pid_t spawn_ctl(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                int out_read, int out_write, int err_read, int err_write) {
    std::vector<std::string> words = {PLATE_CTL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer to the strings in `words`, so that vector must stay unchanged until
    // execv. The list ends in a null pointer, as execv requires.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        // dup2 leaves close-on-exec off on the copies, so descriptors 1 and 2 survive execv while
        // the flagged originals close.
        dup2(out_write, STDOUT_FILENO);
        dup2(err_write, STDERR_FILENO);
        close(out_read);
        close(err_read);
        // Exit status 126 means the directory could not be entered, 127 that the program could not
        // be started. _exit skips the exit handlers and stdio buffers inherited from the test
        // process.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds a write end, the reader never sees end of file, even after the child
    // has exited.
    close(out_write);
    close(err_write);
    return pid;
}

// Reads the two readable ends until both close, then reaps the process; kills
// it when `limit` (counted from `start`) passes first. Closes both ends.
// `wait_status` receives what waitpid said, and `killed` whether it was killed.
command_result collect(pid_t pid, int out_read, int err_read, clock_type::time_point start,
                       std::chrono::seconds limit, int& wait_status, bool& killed) {
    command_result result;
    killed = false;
    // Both streams are watched together, because a child blocked on one full pipe would never
    // finish the other.
    struct pollfd fds[2] = {{out_read, POLLIN, 0}, {err_read, POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        const auto left = limit - (clock_type::now() - start);
        if (left <= clock_type::duration::zero()) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // The cast rounds down, so 0.4 ms left would give 0 and make poll return at once in a busy
        // loop. Adding 1 makes that a 1 ms wait.
        const int ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) +
            1;
        if (poll(fds, 2, ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, since a closed writer may report only
            // POLLHUP.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file, or EIO from a terminal whose last writer closed it.
                close(fds[i].fd);
                // poll ignores negative descriptors, so a finished stream drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    wait_status = 0;
    waitpid(pid, &wait_status, 0);
    result.elapsed = clock_type::now() - start;
    // A status of -1 covers both the kill at the limit and death by another signal; only a normal
    // exit gives the real code.
    result.status = !killed && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

// Runs plate_ctl with the given descriptors for standard output and error;
// reads the two readable ends until both close.
command_result run_with(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        std::chrono::seconds limit, int out_read, int out_write, int err_read,
                        int err_write) {
    // Taken before the fork, so the elapsed time and the limit include starting the program.
    const auto start = clock_type::now();
    const pid_t pid = spawn_ctl(args, cwd, out_read, out_write, err_read, err_write);
    int wait_status = 0;
    bool killed = false;
    return collect(pid, out_read, err_read, start, limit, wait_status, killed);
}

}  // namespace

command_result run_ctl(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       std::chrono::seconds limit) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    return run_with(args, cwd, limit, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]);
}

// Only standard error is on the terminal; standard output stays a pipe. The master side serves as
// the read end, and the slave side goes to the child.
command_result run_ctl_on_terminal(const std::vector<std::string>& args,
                                   const std::filesystem::path& cwd, std::chrono::seconds limit) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return {};
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    // openpty takes no close-on-exec flag, so it is set afterwards on both sides.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    return run_with(args, cwd, limit, out_pipe[0], out_pipe[1], master, slave);
}

ctl_process::ctl_process(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return;
    start_ = clock_type::now();
    pid_ = spawn_ctl(args, cwd, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]);
    out_ = out_pipe[0];
    err_ = err_pipe[0];
}

// A child that was never finished is killed and reaped here, so a test that leaves early does not
// leave it running.
ctl_process::~ctl_process() {
    if (!done_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        finish(std::chrono::seconds(5));
    }
}

// The limit counts from construction, not from this call: finish with 10 seconds, called 4 seconds
// in, leaves 6. A second call returns an empty result, since the pid has been reaped and the
// descriptors closed.
command_result ctl_process::finish(std::chrono::seconds limit) {
    if (pid_ <= 0 || done_) return {};
    int wait_status = 0;
    bool killed = false;
    command_result result = collect(pid_, out_, err_, start_, limit, wait_status, killed);
    done_ = true;
    // Stays 0 when the limit caused the kill, so a nonzero value means a signal from elsewhere. A
    // child ended by SIGTERM gives 15 here and a status of -1.
    signal_ = !killed && WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return result;
}

bool process_alive(pid_t pid) {
    // kill treats zero and negative pids as process groups, so they are refused first.
    if (pid <= 0) return false;
    if (kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // The command name may itself contain brackets, so the last one is sought. In "12 (a) b) Z 1"
    // the state is two characters after it; Z marks a zombie, which has ended and counts as not
    // alive.
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

namespace {

// User and system time from /proc/PID/stat (fields 14 and 15, after the
// command name in brackets), in seconds; -1 when it cannot be read.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return -1;
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    // The fields after the name start at the third, the state.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) user = std::stoull(field);
        if (number == 15) system = std::stoull(field);
    }
    // The fields count clock ticks: 150 user and 50 system ticks at 100 per second give 2.0
    // seconds.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

bool wait_for_cpu_time(pid_t pid, double seconds, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!process_alive(pid)) return false;
        // If the process vanishes after the check above, cpu_seconds gives -1, and the next turn
        // returns false.
        if (cpu_seconds(pid) >= seconds) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Gives -1 when the file is missing or does not start with a number; process_alive reports that
// value as not alive.
pid_t recorded_pid(const std::filesystem::path& dir) {
    std::ifstream in(dir / ".plate_ctl.pid");
    long pid = -1;
    if (!(in >> pid)) return -1;
    return static_cast<pid_t>(pid);
}

bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = clock_type::now() + limit;
    while (process_alive(pid)) {
        if (clock_type::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> example_set_args() { return example_set_args(4); }

// Keeps the order of the example assignments and replaces three values by name. With 8 intervals,
// "interval_count=4" becomes "interval_count=8".
std::vector<std::string> example_set_args(int intervals, const char* load_type,
                                          const char* boundary_type) {
    std::vector<std::string> args = {"--set"};
    for (const std::string& assignment : plate_test::example_assignments()) {
        const std::string name = assignment.substr(0, assignment.find('='));
        if (name == "load_type") {
            args.push_back(name + "=" + load_type);
        } else if (name == "boundary_type") {
            args.push_back(name + "=" + boundary_type);
        } else if (name == "interval_count") {
            args.push_back(name + "=" + std::to_string(intervals));
        } else {
            args.push_back(assignment);
        }
    }
    return args;
}

std::string example_warning() {
    return "plate_ctl: warning: column 4 (curvature) never reaches 0.001 (largest -0.000368): "
           "its six decimals show 3 significant digits; a curvature is per unit length, so a "
           "larger length unit shows more of it, or use a full-precision format where one "
           "exists\n";
}

// `head` is taken by value, so the caller's list is not changed.
std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace ctl_test
