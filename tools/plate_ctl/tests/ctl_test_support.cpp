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

temp_dir::temp_dir() {
    std::string name = (std::filesystem::temp_directory_path() / "plate_ctl_test.XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

temp_dir::~temp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<missing>";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return "<missing>";
    return bytes;
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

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
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_write, STDOUT_FILENO);
        dup2(err_write, STDERR_FILENO);
        close(out_read);
        close(err_read);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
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
    struct pollfd fds[2] = {{out_read, POLLIN, 0}, {err_read, POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0) {
        const auto left = limit - (clock_type::now() - start);
        if (left <= clock_type::duration::zero()) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        const int ms =
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) +
            1;
        if (poll(fds, 2, ms) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file, or EIO from a terminal whose last writer closed it.
                close(fds[i].fd);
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
    result.status = !killed && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

// Runs plate_ctl with the given descriptors for standard output and error;
// reads the two readable ends until both close.
command_result run_with(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                        std::chrono::seconds limit, int out_read, int out_write, int err_read,
                        int err_write) {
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

command_result run_ctl_on_terminal(const std::vector<std::string>& args,
                                   const std::filesystem::path& cwd, std::chrono::seconds limit) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return {};
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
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

ctl_process::~ctl_process() {
    if (!done_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        finish(std::chrono::seconds(5));
    }
}

command_result ctl_process::finish(std::chrono::seconds limit) {
    if (pid_ <= 0 || done_) return {};
    int wait_status = 0;
    bool killed = false;
    command_result result = collect(pid_, out_, err_, start_, limit, wait_status, killed);
    done_ = true;
    signal_ = !killed && WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return result;
}

bool process_alive(pid_t pid) {
    if (pid <= 0) return false;
    if (kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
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
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

bool wait_for_cpu_time(pid_t pid, double seconds, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!process_alive(pid)) return false;
        if (cpu_seconds(pid) >= seconds) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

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

bool wait_for_flag(const std::filesystem::path& dir, char code, std::chrono::milliseconds limit) {
    const auto deadline = clock_type::now() + limit;
    for (;;) {
        const std::string flag = read_file(dir / "flag.txt");
        if (!flag.empty() && flag != "<missing>" && flag[0] == code) return true;
        if (clock_type::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

const char example_parameters[] =
    "name\tunit\tvalue\n"
    "load_type\t-\t0\n"
    "boundary_type\t-\t0\n"
    "elastic_modulus\tN/mm2\t206000\n"
    "poisson_ratio\t-\t0.3\n"
    "thickness\tmm\t3\n"
    "load\tN\t1000\n"
    "start_radius\tmm\t10\n"
    "end_radius\tmm\t50\n"
    "interval_count\t-\t4\n";

std::vector<std::string> example_set_args() { return example_set_args(4); }

std::vector<std::string> example_set_args(int intervals, const char* load_type,
                                          const char* boundary_type) {
    return {"--set",
            std::string("load_type=") + load_type,
            std::string("boundary_type=") + boundary_type,
            "elastic_modulus=206000",
            "poisson_ratio=0.3",
            "thickness=3",
            "load=1000",
            "start_radius=10",
            "end_radius=50",
            "interval_count=" + std::to_string(intervals)};
}

namespace {
const char example_rows[] =
    "10.000000\t0.000000\t0.000000\t-0.000368\t187.246105\t124.830737\t0.000000\r\n"
    "20.000000\t-0.011193\t-0.001763\t-0.000063\t45.498024\t30.332016\t-0.002645\r\n"
    "30.000000\t-0.030004\t-0.001835\t0.000037\t-9.418260\t-6.278840\t-0.002753\r\n"
    "40.000000\t-0.045453\t-0.001159\t0.000095\t-43.718896\t-29.145931\t-0.001738\r\n"
    "50.000000\t-0.051586\t0.000000\t0.000135\t-68.904497\t-45.936331\r\n";
}  // namespace

std::string example_table() {
    return std::string(
               "\x94\xBC\x8C\x61\t\x95\xCF\x88\xCA\t\x8C\x58\x8E\xCE\t\x8B\xC8\x97\xA6\t"
               "\xD3\xB0\xD2\xDD\xC4Mr\t\x89\x9E\x97\xCD\x83\xD0r\t"
               "\x83\x73\x83\x62\x83\x60\x8C\xEB\x8D\xB7Pe\r\n") +
           example_rows;
}

std::string example_table_text() {
    std::string rows = example_rows;
    rows.erase(std::remove(rows.begin(), rows.end(), '\r'), rows.end());
    // 半径 変位 傾斜 曲率 ﾓｰﾒﾝﾄMr 応力σr ピッチ誤差Pe, written as UTF-8 bytes.
    return "\xE5\x8D\x8A\xE5\xBE\x84\t\xE5\xA4\x89\xE4\xBD\x8D\t\xE5\x82\xBE\xE6\x96\x9C\t"
           "\xE6\x9B\xB2\xE7\x8E\x87\t"
           "\xEF\xBE\x93\xEF\xBD\xB0\xEF\xBE\x92\xEF\xBE\x9D\xEF\xBE\x84Mr\t"
           "\xE5\xBF\x9C\xE5\x8A\x9B\xCF\x83r\t"
           "\xE3\x83\x94\xE3\x83\x83\xE3\x83\x81\xE8\xAA\xA4\xE5\xB7\xAEPe\n" +
           rows;
}

std::string example_warning() {
    return "plate_ctl: warning: column 4 (curvature) never reaches 0.001 (largest -0.000368): "
           "its six decimals show 3 significant digits; a curvature is per unit length, so a "
           "larger length unit shows more of it, or use a full-precision format where one "
           "exists\n";
}

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string example_with(int line, const std::string& cell) {
    std::string file = example_parameters;
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = file.find('\n', start) + 1;
    const std::size_t value = file.find('\t', file.find('\t', start) + 1) + 1;
    return file.replace(value, file.find('\n', value) - value, cell);
}

}  // namespace ctl_test
