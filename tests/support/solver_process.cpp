#include "support/solver_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace plate_test {

solver_process::solver_process(const std::string& executable, const std::filesystem::path& dir,
                               const std::filesystem::path& error_file,
                               const std::vector<std::string>& arguments,
                               const std::filesystem::path& output_file) {
    // The command is made before the fork: the child only changes directory
    // and execs.
    std::vector<const char*> command;
#ifdef PLATE_TEST_EMULATOR
    // A cross build's test programs run under an emulator, and so must the
    // target's solver: the emulator and its arguments come first.
    for (const char* word : {PLATE_TEST_EMULATOR}) command.push_back(word);
#endif
    command.push_back(executable.c_str());
    for (const std::string& argument : arguments) command.push_back(argument.c_str());
    command.push_back(nullptr);
    const std::string error_path = error_file.string();
    const std::string output_path = output_file.string();
    pid_ = fork();
    if (pid_ == 0) {
        if (!error_path.empty()) {
            const int error = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (error < 0 || dup2(error, STDERR_FILENO) < 0) _exit(125);
        }
        if (!output_path.empty()) {
            const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(125);
        }
        if (chdir(dir.c_str()) != 0) _exit(126);
        execvp(command[0], const_cast<char* const*>(command.data()));
        _exit(127);
    }
}

solver_process::~solver_process() {
    if (!reaped_) kill();
}

std::optional<int> solver_process::wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (reaped_) return std::nullopt;
        int status = 0;
        const int result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            reaped_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void solver_process::kill() {
    if (reaped_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
}

bool solver_process::running() {
    if (reaped_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

bool solver_process::pause() {
    if (reaped_) return false;
    if (::kill(pid_, SIGSTOP) != 0) return false;
    int status = 0;
    const int result = waitpid(pid_, &status, WUNTRACED);
    if (result == pid_ && WIFSTOPPED(status)) return true;
    if (result == pid_) reaped_ = true;
    return false;
}

void solver_process::resume() {
    if (!reaped_) ::kill(pid_, SIGCONT);
}

std::optional<std::chrono::nanoseconds> solver_process::cpu_time() {
    clockid_t clock;
    timespec now;
    if (reaped_ || clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return std::nullopt;
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool wait_for_flag(const std::filesystem::path& dir, char code, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string flag = read_file(dir / "flag.txt");
        if (!flag.empty() && flag != "<missing>" && flag[0] == code) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string unreachable_for(const std::filesystem::path& dir, uid_t uid, gid_t gid) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(dir, error);
    if (error) return dir.string() + ": " + error.message();
    std::filesystem::path step;
    for (const std::filesystem::path& part : real) {
        step /= part;
        struct stat status;
        if (stat(step.c_str(), &status) != 0) return step.string() + ": " + std::strerror(errno);
        const mode_t search = status.st_uid == uid   ? S_IXUSR
                              : status.st_gid == gid ? S_IXGRP
                                                     : S_IXOTH;
        if ((status.st_mode & search) == 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
            return step.string() + " (mode " + mode + ") may not be searched by user " +
                   std::to_string(uid);
        }
    }
    return "";
}

std::optional<std::filesystem::path> make_dir_reachable_by(uid_t uid, gid_t gid, std::string& why,
                                                           bool to_run_programs) {
    std::vector<std::filesystem::path> bases;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (!error) bases.push_back(temp);
    for (const char* base : {"/tmp", "/var/tmp", "/dev/shm"}) bases.emplace_back(base);
    why.clear();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (const std::filesystem::path& base : bases) {
        if (std::string blocked = unreachable_for(base, uid, gid); !blocked.empty()) {
            why += (why.empty() ? "" : "; ") + blocked;
            continue;
        }
        struct statvfs file_system;
        if (to_run_programs && statvfs(base.c_str(), &file_system) == 0 &&
            (file_system.f_flag & ST_NOEXEC) != 0) {
            why += (why.empty() ? "" : "; ") + base.string() + " is mounted noexec";
            continue;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path dir = base / ("plate_test_" + std::to_string(random()));
            if (mkdir(dir.c_str(), 0755) == 0) {
                // The umask may have taken bits away.
                chmod(dir.c_str(), 0755);
                return dir;
            }
            if (errno != EEXIST) {
                why += (why.empty() ? "" : "; ") + dir.string() + ": " + std::strerror(errno);
                break;
            }
        }
    }
    why = "no directory that user " + std::to_string(uid) + " can reach: " + why;
    return std::nullopt;
}

staged_executable::staged_executable(const std::filesystem::path& executable, uid_t uid, gid_t gid) {
    std::optional<std::filesystem::path> dir = make_dir_reachable_by(uid, gid, why_, true);
    if (!dir) return;
    dir_ = *dir;
    const std::filesystem::path copy = dir_ / executable.filename();
    std::error_code error;
    std::filesystem::copy_file(executable, copy, error);
    if (!error) std::filesystem::permissions(copy, std::filesystem::perms(0755), error);
    if (error) {
        why_ = "cannot copy " + executable.string() + " to " + copy.string() + ": " + error.message();
        return;
    }
    path_ = copy;
}

staged_executable::~staged_executable() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace plate_test
